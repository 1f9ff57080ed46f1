#include "Markup.h"

#include "Entities.h"
#include "Overwriter.h"
#include "TagText.h"
#include "common/Failure.h"
#include "common/TextUtils.h"

#include <algorithm>
#include <utility>
#include <cstring>

namespace zeft {

namespace {

constexpr QStringView kOneBreak = u"\r\n";
constexpr QStringView kTwoBreaks = u"\r\n\r\n";

// A CDATA section only says "this is text" to an XML reader; blog engines wrap whole HTML
// descriptions in one. Its two markers go and its content stays, to be read like the text around
// it. A start marker without an end runs to the end of the text.
void removeCdataMarkers(QString& text, qsizetype at) {
    const QStringView whole = QStringView(text).mid(at);
    qsizetype start = whole.indexOf(kCdataStart);
    if (start < 0)
        return;
    Overwriter out(text, at);
    const QStringView in = QStringView(text).mid(at);
    qsizetype from = 0;
    while (start >= 0) {
        out.append(in.mid(from, start - from));
        const qsizetype contentAt = start + kCdataStart.size();
        const qsizetype end = in.indexOf(kCdataEnd, contentAt);
        if (end < 0) {
            from = contentAt;
            break;
        }
        out.append(in.mid(contentAt, end - contentAt));
        from = end + kCdataEnd.size();
        start = in.indexOf(kCdataStart, from);
    }
    out.append(in.mid(from));
    text.truncate(at + out.written());
}

// Calls visit(open, close, tagText) for every tag of `text`, front to back. A tag runs from "<"
// to the next ">"; one that is never closed runs to the end of the text, whose last character
// then stands in for the ">".
template <typename Visit> void forEachTag(QStringView text, Visit&& visit) {
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), from);
        if (open < 0)
            return;
        qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            close = std::max(open, text.size() - 1);
        visit(open, close, text.mid(open + 1, std::max<qsizetype>(close - open - 1, 0)));
        from = close + 1;
    }
}

// Removes the tags of `text` from position `at` on; for each tag, `breakFor(tagText)` gives the
// line breaks that take its place. The text is rewritten where it lies. A break can be longer
// than its tag ("<p>" gives two line breaks), so the text is first moved back by the most that
// the output ever runs ahead of the input; markup that only shrinks is not moved at all.
template <typename BreakFor> void removeTags(QString& text, qsizetype at, BreakFor&& breakFor) {
    if (!QStringView(text).mid(at).contains(QLatin1Char('<')))
        return;
    qsizetype lead = 0;
    qsizetype read = 0;
    qsizetype written = 0;
    forEachTag(QStringView(text).mid(at),
               [&](qsizetype open, qsizetype close, QStringView tagText) {
                   written += open - read + breakFor(tagText).size();
                   read = close + 1;
                   lead = std::max(lead, written - read);
               });
    const qsizetype size = text.size() - at;
    if (lead > 0) {
        text.resize(at + lead + size);
        QChar* data = text.data() + at;
        std::memmove(data + lead, data, size_t(size) * sizeof(QChar));
    }
    Overwriter out(text, at);
    const QStringView in = QStringView(text).mid(at + lead, size);
    qsizetype from = 0;
    forEachTag(in, [&](qsizetype open, qsizetype close, QStringView tagText) {
        out.append(in.mid(from, open - from));
        out.append(breakFor(tagText));
        from = close + 1;
    });
    out.append(in.mid(from));
    text.truncate(at + out.written());
}

// Runs of spaces become one space, and no line starts with a space.
void collapseSpaces(QString& text) {
    if (!text.contains(QLatin1Char(' ')))
        return;
    QChar* const begin = text.data();
    const QChar* const end = begin + text.size();
    QChar* to = begin;
    for (const QChar* from = begin; from != end; ++from) {
        const QChar c = *from;
        if (c == QLatin1Char(' ') && to != begin &&
            (to[-1] == QLatin1Char(' ') ||
             (to - begin >= 2 && to[-1] == QLatin1Char('\n') && to[-2] == QLatin1Char('\r'))))
            continue;
        *to++ = c;
    }
    text.truncate(to - begin);
}

// Removes every occurrence of `marker` from position `start` on, front to back, without reading
// the result again.
void removeAll(QString& text, qsizetype start, QStringView marker) {
    qsizetype at = QStringView(text).mid(start).indexOf(marker);
    if (at < 0)
        return;
    Overwriter out(text, start);
    const QStringView in = QStringView(text).mid(start);
    qsizetype from = 0;
    while (at >= 0) {
        out.append(in.mid(from, at - from));
        from = at + marker.size();
        at = in.indexOf(marker, from);
    }
    out.append(in.mid(from));
    text.truncate(start + out.written());
}

QString parseHtml(QStringView raw) {
    QString text = flattenLineBreaks(raw);
    removeCdataMarkers(text, 0);
    removeTags(text, 0, [](QStringView tagText) {
        if (tagText.endsWith(QLatin1Char('/')))
            tagText.chop(1);
        if (tagNameIs(tagText, QLatin1StringView("br")))
            return kOneBreak;
        if (tagNameIs(tagText, QLatin1StringView("p")) ||
            tagNameIs(tagText, QLatin1StringView("/p")))
            return kTwoBreaks;
        return QStringView();
    });
    collapseSpaces(text);
    // Entities are decoded last, so that a decoded no-break space is not collapsed.
    return ConvertHTMLChars(std::move(text));
}

void stripHtml(QString& text, qsizetype from) {
    removeCdataMarkers(text, from);
    removeTags(text, from, [](QStringView tagText) {
        for (const char* name : {"td", "/td", "p", "/p", "br"}) {
            if (tagNameIs(tagText, QLatin1StringView(name)))
                return kOneBreak;
        }
        return QStringView();
    });
    // A CDATA end marker that lost its start still has no place in a message.
    removeAll(text, from, kCdataEnd);
}

} // namespace

QString ParseHTML(QStringView text) {
    QString result;
    runReported(
        QStringLiteral("ParseHTML"), [&] { result = parseHtml(text); }, [&] { result.clear(); });
    return result;
}

QString ParseHTML(const QString& text) {
    return ParseHTML(QStringView(text));
}

void stripHtmlFrom(QString& text, qsizetype from) {
    runReported(
        QStringLiteral("StripHTML"), [&] { stripHtml(text, from); }, [&] { text.truncate(from); });
}

QString StripHTML(QString text) {
    stripHtmlFrom(text, 0);
    return text;
}

void cleanCellFrom(QString& text, qsizetype from, bool ownMarkup) {
    (void)ownMarkup;
    stripHtmlFrom(text, from);
    convertHtmlCharsFrom(text, from);
}

bool isEmptyMessageBody(const QString& cell, bool ownMarkup) {
    QString text = cell;
    cleanCellFrom(text, 0, ownMarkup);
    for (const QChar c : std::as_const(text)) {
        if (c != QLatin1Char(' ') && c != QChar(0xA0) && c != QLatin1Char('\r') &&
            c != QLatin1Char('\n'))
            return false;
    }
    return true;
}

} // namespace zeft
