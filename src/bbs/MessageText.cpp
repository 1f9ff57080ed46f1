#include "MessageText.h"

#include <algorithm>
#include <cstring>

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

// `label` put before `text` in its own buffer, which grows in place where it can: a value can be
// most of a 32 MiB document, and a copy of it with the label would hold it twice.
QString insertLabel(QString text, QStringView label) {
    if (label.isEmpty())
        return text;
    const qsizetype size = text.size();
    text.resize(label.size() + size);
    QChar* const data = text.data();
    std::memmove(data + label.size(), data, size_t(size) * sizeof(QChar));
    std::copy(label.begin(), label.end(), data);
    return text;
}

// A cell's text with `label` before it, cleaned where it lies. With `take` the table's cell is
// taken over and worked on in its own buffer; else the table keeps its cell and the work is done
// on a copy.
QString labelledCell(const ItemTable& table, int row, ItemField field, QStringView label,
                     bool take) {
    CellText cell = take ? table.takeCell(row, field)
                         : CellText{table.cell(row, field), table.holdsOwnMarkup(row, field),
                                    table.writtenCdataEnds(row, field)};
    QString text = insertLabel(std::move(cell.text), label);
    cleanCellFrom(text, label.size(), cell.ownMarkup, &cell.writtenCdataEnds);
    trimSpacesPart(text, label.size());
    return text;
}

// The first kFeedLineLength UTF-16 units of a cleaned channel cell, without half a surrogate
// pair.
QString feedLineValue(const ItemTable& table, ItemField field, bool take) {
    QString value = labelledCell(table, 0, field, {}, take);
    if (value.size() > kFeedLineLength) {
        qsizetype length = kFeedLineLength;
        if (value.at(length - 1).isHighSurrogate() && value.at(length).isLowSurrogate())
            --length;
        value.truncate(length);
        value.squeeze();
    }
    return value;
}

// The widest text field of a message header is 64 bytes.
constexpr qsizetype kHeaderTextBytes = 64;

// Everything of the message before the body: `lines`, the item's title (wrapped), date and link,
// and the empty line before the body, each piece handed to `sink` as soon as it is made.
// `madeTitle`, when given, stands for the item's own title (cleaned).
HeaderTexts writeHead(const ItemTable& table, int row, const QString& lines,
                      std::optional<QString> madeTitle, bool take, const TextSink& sink) {
    HeaderTexts header;
    sink(lines);
    const QStringView titleLabel = u"Title: ";
    QString title = madeTitle ? insertLabel(std::move(*madeTitle), titleLabel)
                              : labelledCell(table, row, kTitle, titleLabel, take);
    header.subject = headerText(QStringView(title).mid(titleLabel.size()));
    wordWrapPart(title, 0, kWrapWidth, false);
    title += kCrLf + kCrLf;
    sink(title);
    title = QString();
    if (!isBlankCell(table.cell(row, kDate))) {
        const QStringView label = u"Date: ";
        QString date = labelledCell(table, row, kDate, label, take);
        header.hasDate = true;
        header.date = headerText(QStringView(date).mid(label.size()));
        date += kCrLf;
        sink(date);
    }
    if (!isBlankCell(table.cell(row, kLink))) {
        QString link = labelledCell(table, row, kLink, u"Link: ", take);
        link += kCrLf;
        sink(link);
    }
    sink(kCrLf);
    return header;
}

QString signature() {
    return kCrLf + kCrLf + QStringLiteral("---") + kCrLf + QStringLiteral("ZEFT v") +
           runState().appVersion + kCrLf;
}

HeaderTexts writeClassic(const ItemTable& table, int row, const QString& lines, bool take,
                         const TextSink& sink) {
    HeaderTexts header = writeHead(table, row, lines, std::nullopt, take, sink);
    {
        CellText cell =
            take ? table.takeCell(row, kDescription)
                 : CellText{table.cell(row, kDescription), table.holdsOwnMarkup(row, kDescription),
                            table.writtenCdataEnds(row, kDescription)};
        QString body = std::move(cell.text);
        // Room for the line breaks that wrapping adds, so that the body is not moved again.
        body.reserve(body.size() + body.size() / (kWrapWidth / 4) + 2);
        cleanCellFrom(body, 0, cell.ownMarkup, &cell.writtenCdataEnds);
        trimNewlinesPart(body, 0);
        trimSpacesPart(body, 0);
        wordWrapPart(body, 0, kWrapWidth, false);
        sink(body);
    }
    sink(signature());
    return header;
}

QString makeFeedLines(const ItemTable& table, bool take) {
    const bool hasLink = !isBlankCell(table.cell(0, kLink));
    QString text = QStringLiteral("Feed: ") + feedLineValue(table, kTitle, take) + kCrLf;
    if (hasLink)
        text += QStringLiteral("Feed Link: ") + feedLineValue(table, kLink, take) + kCrLf;
    text += QStringLiteral("---") + kCrLf + kCrLf;
    return text;
}

// Joins the pieces into one text.
TextSink into(QString& text) {
    return [&text](QStringView piece) { text += piece; };
}

} // namespace

QString cleanedCell(const ItemTable& table, int row, ItemField field) {
    return labelledCell(table, row, field, {}, false);
}

bool isBlankCell(const QString& cell) {
    return trimSpaces(QStringView(cell)).isEmpty();
}

QString headerText(QStringView text) {
    // Each character gives at most one byte (a surrogate pair one, a zero-width character none),
    // so a start that encodes to more bytes than the field holds gives the field's bytes.
    for (qsizetype length = 4 * kHeaderTextBytes; length < text.size(); length *= 4) {
        if (encodeCodePage(text.left(length).toString()).size() > kHeaderTextBytes)
            return text.left(length).toString();
    }
    return text.toString();
}

QString feedLines(const ItemTable& table) {
    return makeFeedLines(table, false);
}

QString takeFeedLines(const ItemTable& table) {
    return makeFeedLines(table, true);
}

HeaderTexts writeMessageText(const ItemTable& table, int row, const QString& lines,
                             const TextSink& sink) {
    return writeClassic(table, row, lines, true, sink);
}

QString buildMessageText(const ItemTable& table, int row) {
    QString text;
    writeClassic(table, row, feedLines(table), false, into(text));
    return text;
}

std::optional<HeaderTexts> writeReadableMessageText(const ItemTable& table, int row,
                                                    const QString& lines, const TextSink& sink) {
    auto render = [&] {
        return renderReadableBody(table.readableSource(row), table.readableBase(row));
    };
    if (!isBlankCell(table.cell(row, kTitle))) {
        // The item's own title: the head is written before the body is rendered, so that a large
        // title and a large body are not held side by side.
        QString title = labelledCell(table, row, kTitle, {}, true);
        if (trimSpaces(QStringView(title)).isEmpty())
            return std::nullopt;
        HeaderTexts header = writeHead(table, row, lines, std::move(title), true, sink);
        sink(render());
        sink(signature());
        return header;
    }
    QString body = render();
    QString title = titleFromReadableBody(body);
    // No title, and no body to make one from: nothing to read.
    if (trimSpaces(QStringView(title)).isEmpty())
        return std::nullopt;
    HeaderTexts header = writeHead(table, row, lines, std::move(title), true, sink);
    sink(body);
    sink(signature());
    return header;
}

} // namespace zeft
