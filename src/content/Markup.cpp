#include "Markup.h"

#include "Entities.h"
#include "TagText.h"
#include "common/Failure.h"
#include "common/TextUtils.h"

namespace zeft {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr QStringView kOneBreak = u"\r\n";
constexpr QStringView kTwoBreaks = u"\r\n\r\n";

// A CDATA section only says "this is text" to an XML reader; blog engines wrap whole HTML
// descriptions in one. Its two markers go and its content stays, to be read like the text around
// it. A start marker without an end runs to the end of the text.
QString removeCdataMarkers(const QString& text) {
    qsizetype start = text.indexOf(kCdataStart);
    if (start < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (start >= 0) {
        out.append(QStringView(text).mid(from, start - from));
        const qsizetype contentAt = start + kCdataStart.size();
        const qsizetype end = text.indexOf(kCdataEnd, contentAt);
        if (end < 0) {
            from = contentAt;
            break;
        }
        out.append(QStringView(text).mid(contentAt, end - contentAt));
        from = end + kCdataEnd.size();
        start = text.indexOf(kCdataStart, from);
    }
    out.append(QStringView(text).mid(from));
    return out;
}

// Copies `text` without its tags. A tag runs from "<" to the next ">"; one that is never closed
// runs to the end of the text, whose last character then stands in for the ">". For each tag,
// `breakFor(tagText)` gives the line breaks that take its place.
template <typename BreakFor> QString removeTags(const QString& text, BreakFor&& breakFor) {
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), from);
        if (open < 0) {
            out.append(view.mid(from));
            break;
        }
        out.append(view.mid(from, open - from));
        qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            close = std::max(open, text.size() - 1);
        out.append(breakFor(view.mid(open + 1, std::max<qsizetype>(close - open - 1, 0))));
        from = close + 1;
    }
    return out;
}

// Runs of spaces become one space, and no line starts with a space.
QString collapseSpaces(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    QChar* const begin = out.data();
    QChar* to = begin;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') && to != begin &&
            (to[-1] == QLatin1Char(' ') ||
             (to - begin >= 2 && to[-1] == QLatin1Char('\n') && to[-2] == QLatin1Char('\r'))))
            continue;
        *to++ = c;
    }
    out.truncate(to - begin);
    return out;
}

QString parseHtml(const QString& text) {
    const QString plain =
        removeTags(removeCdataMarkers(flattenLineBreaks(text)), [](QStringView tagText) {
            if (tagText.endsWith(QLatin1Char('/')))
                tagText.chop(1);
            if (tagNameIs(tagText, QLatin1StringView("br")))
                return kOneBreak;
            if (tagNameIs(tagText, QLatin1StringView("p")) ||
                tagNameIs(tagText, QLatin1StringView("/p")))
                return kTwoBreaks;
            return QStringView();
        });
    // Entities are decoded last, so that a decoded no-break space is not collapsed.
    return ConvertHTMLChars(collapseSpaces(plain));
}

QString stripHtml(const QString& text) {
    const QString plain = removeTags(removeCdataMarkers(text), [](QStringView tagText) {
        for (const char* name : {"td", "/td", "p", "/p", "br"}) {
            if (tagNameIs(tagText, QLatin1StringView(name)))
                return kOneBreak;
        }
        return QStringView();
    });
    // A CDATA end marker that lost its start still has no place in a message.
    return ReplaceText(plain, kCdataEnd.toString(), QString(), -1, false);
}

} // namespace

QString ParseHTML(const QString& text) {
    QString result;
    runReported(
        QStringLiteral("ParseHTML"), [&] { result = parseHtml(text); }, [&] { result.clear(); });
    return result;
}

QString StripHTML(const QString& text) {
    QString result;
    runReported(
        QStringLiteral("StripHTML"), [&] { result = stripHtml(text); }, [&] { result.clear(); });
    return result;
}

} // namespace zeft
