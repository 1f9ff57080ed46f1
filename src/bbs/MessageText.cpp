#include "MessageText.h"

#include "common/RunState.h"
#include "common/TextUtils.h"
#include "content/Entities.h"
#include "content/Markup.h"
#include "content/TextShaping.h"

namespace zeft {

namespace {
constexpr int kWrapWidth = 78;
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

QString cleanedCell(const QString& cell) {
    return trimSpaces(ConvertHTMLChars(StripHTML(cell)));
}

bool isBlankCell(const QString& cell) {
    return trimSpaces(cell).isEmpty();
}

QString buildMessageText(const ItemTable& table, int row) {
    QString text = QStringLiteral("Feed: ") + cleanedCell(table.cell(0, kTitle)) + kCrLf;
    if (!isBlankCell(table.cell(0, kLink)))
        text += QStringLiteral("Feed Link: ") + cleanedCell(table.cell(0, kLink)) + kCrLf;
    text += QStringLiteral("---") + kCrLf + kCrLf;
    text += WordWrap(QStringLiteral("Title: ") + cleanedCell(table.cell(row, kTitle)), kWrapWidth,
                     false) +
            kCrLf + kCrLf;
    if (!isBlankCell(table.cell(row, kDate)))
        text += QStringLiteral("Date: ") + cleanedCell(table.cell(row, kDate)) + kCrLf;
    if (!isBlankCell(table.cell(row, kLink)))
        text += QStringLiteral("Link: ") + cleanedCell(table.cell(row, kLink)) + kCrLf;
    text += kCrLf;
    const QString description =
        trimSpaces(TrimNewlines(ConvertHTMLChars(StripHTML(table.cell(row, kDescription))), true));
    text += WordWrap(description, kWrapWidth, false) + kCrLf + kCrLf;
    text += QStringLiteral("---") + kCrLf;
    text += QStringLiteral("ZEFT v") + runState().appVersion + kCrLf;
    return text;
}

} // namespace zeft
