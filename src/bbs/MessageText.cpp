#include "MessageText.h"

#include "common/CodePage.h"
#include "common/RunState.h"
#include "common/TextUtils.h"
#include "content/Entities.h"
#include "content/Markup.h"
#include "content/ReadableText.h"
#include "content/TextShaping.h"

namespace zeft {

namespace {
constexpr int kWrapWidth = 78;
const QString kCrLf = QStringLiteral("\r\n");

// Every message repeats the feed's title and link. Real ones are far shorter; a feed that sends
// megabytes there must not have them written once per message.
constexpr qsizetype kFeedLineLength = 1000;

// The message is built in one string, each part cleaned and wrapped where it lies: a description
// can be most of a 32 MiB document, and a copy per step would hold it several times over.

// trimSpaces on the part of `text` from `from` on.
void trimSpacesPart(QString& text, qsizetype from) {
    qsizetype end = text.size();
    while (end > from && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    qsizetype begin = from;
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    if (begin > from)
        text.remove(from, begin - from);
}

// TrimNewlines(…, true) on the part of `text` from `from` on: line breaks at both ends go, and
// the spaces after a leading one and before a trailing one with them.
void trimNewlinesPart(QString& text, qsizetype from) {
    qsizetype begin = from;
    while (QStringView(text).mid(begin).startsWith(kCrLf)) {
        begin += kCrLf.size();
        while (begin < text.size() && text.at(begin) == QLatin1Char(' '))
            ++begin;
    }
    if (begin > from)
        text.remove(from, begin - from);
    qsizetype end = text.size();
    while (QStringView(text).mid(from, end - from).endsWith(kCrLf)) {
        end -= kCrLf.size();
        while (end > from && text.at(end - 1) == QLatin1Char(' '))
            --end;
    }
    text.truncate(end);
}

// Appends the cleaned cell (row, field) of `table` to `text`.
void appendCleaned(QString& text, const ItemTable& table, int row, ItemField field) {
    const qsizetype from = text.size();
    text += table.cell(row, field);
    cleanCellFrom(text, from, table.holdsOwnMarkup(row, field),
                  &table.writtenCdataEnds(row, field));
    trimSpacesPart(text, from);
}

// The first kFeedLineLength UTF-16 units of a cleaned channel cell, without half a surrogate
// pair.
QString feedLineValue(const ItemTable& table, ItemField field) {
    QString value = cleanedCell(table, 0, field);
    if (value.size() > kFeedLineLength) {
        qsizetype length = kFeedLineLength;
        if (value.at(length - 1).isHighSurrogate() && value.at(length).isLowSurrogate())
            --length;
        value.truncate(length);
    }
    return value;
}

} // namespace

QString cleanedCell(const ItemTable& table, int row, ItemField field) {
    QString text;
    appendCleaned(text, table, row, field);
    return text;
}

bool isBlankCell(const QString& cell) {
    return trimSpaces(QStringView(cell)).isEmpty();
}

namespace {

// Everything before the body: the feed's lines, the item's title (wrapped), date and link, and
// the empty line before the body. `madeTitle`, when given, stands for the item's own title.
QString messageHead(const ItemTable& table, int row, const QString* madeTitle) {
    QString text = QStringLiteral("Feed: ") + feedLineValue(table, kTitle) + kCrLf;
    if (!isBlankCell(table.cell(0, kLink)))
        text += QStringLiteral("Feed Link: ") + feedLineValue(table, kLink) + kCrLf;
    text += QStringLiteral("---") + kCrLf + kCrLf;

    const qsizetype titleAt = text.size();
    text += QStringLiteral("Title: ");
    if (madeTitle != nullptr)
        text += *madeTitle;
    else
        appendCleaned(text, table, row, kTitle);
    wordWrapPart(text, titleAt, kWrapWidth, false);
    text += kCrLf + kCrLf;
    if (!isBlankCell(table.cell(row, kDate))) {
        text += QStringLiteral("Date: ");
        appendCleaned(text, table, row, kDate);
        text += kCrLf;
    }
    if (!isBlankCell(table.cell(row, kLink))) {
        text += QStringLiteral("Link: ");
        appendCleaned(text, table, row, kLink);
        text += kCrLf;
    }
    text += kCrLf;
    return text;
}

QString signature() {
    return kCrLf + kCrLf + QStringLiteral("---") + kCrLf + QStringLiteral("ZEFT v") +
           runState().appVersion + kCrLf;
}

} // namespace

QString buildMessageText(const ItemTable& table, int row) {
    QString text = messageHead(table, row, nullptr);
    const QString& description = table.cell(row, kDescription);
    const QString end = signature();
    // Room for the description, the line breaks that wrapping adds and the signature, so that
    // the string is not moved while the description is worked on.
    text.reserve(text.size() + description.size() + description.size() / (kWrapWidth / 4) +
                 end.size() + 2);
    const qsizetype descriptionAt = text.size();
    text += description;
    cleanCellFrom(text, descriptionAt, table.holdsOwnMarkup(row, kDescription),
                  &table.writtenCdataEnds(row, kDescription));
    trimNewlinesPart(text, descriptionAt);
    trimSpacesPart(text, descriptionAt);
    wordWrapPart(text, descriptionAt, kWrapWidth, false);
    text += end;
    return text;
}

ReadableMessage readableMessage(const ItemTable& table, int row) {
    ReadableMessage message;
    message.body = renderReadableBody(table.takeReadableSource(row), table.readableBase(row));
    message.title = isBlankCell(table.cell(row, kTitle)) ? titleFromReadableBody(message.body)
                                                         : cleanedCell(table, row, kTitle);
    return message;
}

QString buildReadableMessageText(const ItemTable& table, int row, const ReadableMessage& message) {
    return messageHead(table, row, &message.title) + message.body + signature();
}

QByteArray encodeReadableMessage(const ItemTable& table, int row, const ReadableMessage& message) {
    // In pieces: the body can be most of a 32 MiB document, and joining it to the head as text
    // first would hold it once more.
    QByteArray bytes = encodeCodePage(messageHead(table, row, &message.title));
    bytes += encodeCodePage(message.body);
    bytes += encodeCodePage(signature());
    return bytes;
}

} // namespace zeft
