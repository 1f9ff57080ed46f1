#include "Markup.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "Entities.h"
#include "Overwriter.h"
#include "TagText.h"
#include "common/Failure.h"
#include "common/TextUtils.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace zeft {

namespace {

constexpr QStringView kOneBreak = u"\r\n";
constexpr QStringView kTwoBreaks = u"\r\n\r\n";

// A CDATA section only says "this is text" to an XML reader; blog engines wrap whole HTML
// descriptions in one. Its two markers go and its content stays, to be read like the text around
// it. A start marker without an end runs to the end of the text.
void removeCdataMarkers(QString& text, qsizetype at) {
    const QStringView whole = QStringView(text).mid(at);
    qsizetype start = findText(whole, kCdataStart);
    if (start < 0)
        return;
    Overwriter out(text, at);
    const QStringView in = QStringView(text).mid(at);
    qsizetype from = 0;
    while (start >= 0) {
        out.append(in.mid(from, start - from));
        const qsizetype contentAt = start + kCdataStart.size();
        const qsizetype end = findText(in, kCdataEnd, contentAt);
        if (end < 0) {
            from = contentAt;
            break;
        }
        out.append(in.mid(contentAt, end - contentAt));
        from = end + kCdataEnd.size();
        start = findText(in, kCdataStart, from);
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
        const qsizetype open = findChar(text, u'<', from);
        if (open < 0)
            return;
        qsizetype close = findChar(text, u'>', open + 1);
        if (close < 0)
            close = std::max(open, text.size() - 1);
        visit(open, close, text.mid(open + 1, std::max<qsizetype>(close - open - 1, 0)));
        from = close + 1;
    }
}

// What a tag gives in place of itself: a line break of its own (br, p, td), or, for a tag of a
// block-level element, the end of the current line.
struct TagBreak {
    QStringView text;
    bool endsLine = false;
};

// The tags of block-level elements. Lists, headings and divisions only put their items on lines
// of their own; without this the words at their edges run together.
constexpr std::string_view kBlockTags[] = {
    "li",      "ul",      "ol",     "dl",     "dt",         "dd",         "div",    "h1", "h2",
    "h3",      "h4",      "h5",     "h6",     "blockquote", "pre",        "table",  "tr", "hr",
    "section", "article", "header", "footer", "figure",     "figcaption", "address"};

bool isBlockTag(std::string_view word) {
    if (word.starts_with('/'))
        word.remove_prefix(1);
    return std::find(std::begin(kBlockTags), std::end(kBlockTags), word) != std::end(kBlockTags);
}

bool isLineEnd(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Text, for the block rule, is any character but the space; a line never holds a line end.
bool isText(QChar c) {
    return c != QLatin1Char(' ');
}

// Whether text stands on the line that `piece` leaves open, given whether it stood there before.
bool lineHasTextAfter(QStringView piece, bool before) {
    for (qsizetype i = piece.size() - 1; i >= 0; --i) {
        if (isLineEnd(piece.at(i)))
            return false;
        if (isText(piece.at(i)))
            return true;
    }
    return before;
}

// Removes the tags of `text` from position `at` on; for each tag, `breakFor(tagText)` tells what
// takes its place. A block tag ends the current line only when text stands on it and more text
// (a line break of a br, p or td counts) follows later in the value, so block tags alone never
// make an empty line and a value never ends with one's break. The text is rewritten where it lies.
// A break can be longer than its tag
// ("<p>" gives two line breaks), so the text is first moved back by the most that the output
// ever runs ahead of the input; markup that only shrinks is not moved at all.
template <typename BreakFor> void removeTags(QString& text, qsizetype at, BreakFor&& breakFor) {
    if (!QStringView(text).mid(at).contains(QLatin1Char('<')))
        return;
    // The first walk sizes the output as if every block tag on a line with text ended it, which
    // is never less than the output will be; it also finds where the value's last text stands,
    // a break tag's line break included.
    qsizetype lead = 0;
    qsizetype read = 0;
    qsizetype written = 0;
    qsizetype lastText = -1;
    bool lineHasText = false;
    forEachTag(QStringView(text).mid(at),
               [&](qsizetype open, qsizetype close, QStringView tagText) {
                   const QStringView gap = QStringView(text).mid(at + read, open - read);
                   for (qsizetype i = gap.size() - 1; i >= 0; --i) {
                       if (isText(gap.at(i))) {
                           lastText = read + i;
                           break;
                       }
                   }
                   lineHasText = lineHasTextAfter(gap, lineHasText);
                   const TagBreak tagBreak = breakFor(tagText);
                   written += open - read + tagBreak.text.size();
                   if (!tagBreak.text.isEmpty()) {
                       lastText = close;
                       lineHasText = false;
                   } else if (tagBreak.endsLine && lineHasText) {
                       written += kOneBreak.size();
                       lineHasText = false;
                   }
                   read = close + 1;
                   lead = std::max(lead, written - read);
               });
    const qsizetype size = text.size() - at;
    {
        const QStringView rest = QStringView(text).mid(at + read);
        for (qsizetype i = rest.size() - 1; i >= 0; --i) {
            if (isText(rest.at(i))) {
                lastText = read + i;
                break;
            }
        }
    }
    if (lead > 0) {
        text.resize(at + lead + size);
        QChar* data = text.data() + at;
        std::memmove(data + lead, data, size_t(size) * sizeof(QChar));
    }
    Overwriter out(text, at);
    const QStringView in = QStringView(text).mid(at + lead, size);
    qsizetype from = 0;
    lineHasText = false;
    forEachTag(in, [&](qsizetype open, qsizetype close, QStringView tagText) {
        // Read before it is written: the output may land on the gap's own characters.
        const QStringView gap = in.mid(from, open - from);
        lineHasText = lineHasTextAfter(gap, lineHasText);
        out.append(gap);
        const TagBreak tagBreak = breakFor(tagText);
        if (!tagBreak.text.isEmpty()) {
            out.append(tagBreak.text);
            lineHasText = false;
        } else if (tagBreak.endsLine && lineHasText && lastText > close) {
            out.append(kOneBreak);
            lineHasText = false;
        }
        from = close + 1;
    });
    out.append(in.mid(from));
    text.truncate(at + out.written());
}

// Where, at or after `from` (at least 1), a space stands that follows a space or a line feed:
// the only places where collapseSpaces may drop one. Most text has none, and is passed over a
// block of units at a time.
qsizetype findSpaceAfterSpaceOrLineFeed(const char16_t* data, qsizetype size, qsizetype from) {
    qsizetype i = from;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i space = _mm_set1_epi16(short(u' '));
    const __m128i lineFeed = _mm_set1_epi16(short(u'\n'));
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - 1));
        const __m128i hit = _mm_and_si128(
            _mm_cmpeq_epi16(units, space),
            _mm_or_si128(_mm_cmpeq_epi16(before, space), _mm_cmpeq_epi16(before, lineFeed)));
        const unsigned mask = unsigned(_mm_movemask_epi8(hit));
        if (mask != 0)
            return i + std::countr_zero(mask) / 2;
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == u' ' && (data[i - 1] == u' ' || data[i - 1] == u'\n'))
            return i;
    }
    return -1;
}

// Runs of spaces become one space, and no line starts with a space: a space goes when the text
// kept before it ends with a space or with CR LF. As only spaces go, that is when the character
// before it is a space, or a line feed after a carriage return.
void collapseSpaces(QString& text) {
    const qsizetype size = text.size();
    const auto* const in = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype drop = size > 1 ? findSpaceAfterSpaceOrLineFeed(in, size, 1) : -1;
    while (drop >= 0 && in[drop - 1] == u'\n' && (drop < 2 || in[drop - 2] != u'\r'))
        drop = findSpaceAfterSpaceOrLineFeed(in, size, drop + 1);
    if (drop < 0)
        return;
    // Written over the text front to back; the output never reaches the unit before the one
    // being read, so the characters looked back at are still the text's own.
    char16_t* const data = reinterpret_cast<char16_t*>(text.data());
    qsizetype to = drop;
    qsizetype from = drop + 1;
    while (from < size) {
        qsizetype next = findSpaceAfterSpaceOrLineFeed(data, size, from);
        while (next >= 0 && data[next - 1] == u'\n' && (next < 2 || data[next - 2] != u'\r'))
            next = findSpaceAfterSpaceOrLineFeed(data, size, next + 1);
        const qsizetype end = next < 0 ? size : next;
        std::memmove(data + to, data + from, size_t(end - from) * sizeof(char16_t));
        to += end - from;
        from = end + 1;
    }
    text.truncate(to);
}

// Removes every occurrence of `marker` from position `start` on, front to back, without reading
// the result again.
void removeAll(QString& text, qsizetype start, QStringView marker) {
    qsizetype at = findText(QStringView(text).mid(start), marker);
    if (at < 0)
        return;
    Overwriter out(text, start);
    const QStringView in = QStringView(text).mid(start);
    qsizetype from = 0;
    while (at >= 0) {
        out.append(in.mid(from, at - from));
        from = at + marker.size();
        at = findText(in, marker, from);
    }
    out.append(in.mid(from));
    text.truncate(start + out.written());
}

// The first pass. `writtenCdataEnds`, when given, receives which "]]>" of the result the feed
// wrote itself (numbered from 0 in the order they stand), as opposed to ones that character
// references make.
QString parseHtml(QStringView raw, QList<qsizetype>* writtenCdataEnds) {
    QString text = flattenLineBreaks(raw);
    removeCdataMarkers(text, 0);
    removeTags(text, 0, [](QStringView tagText) {
        if (tagText.endsWith(QLatin1Char('/')))
            tagText.chop(1);
        TagWordBuffer buffer;
        const std::string_view word = tagWord(tagText, buffer);
        if (word == "br")
            return TagBreak{kOneBreak};
        if (word == "p" || word == "/p")
            return TagBreak{kTwoBreaks};
        return TagBreak{{}, isBlockTag(word)};
    });
    collapseSpaces(text);
    if (writtenCdataEnds)
        writtenCdataEnds->clear();
    if (!writtenCdataEnds || findText(text, kCdataEnd) < 0)
        // Entities are decoded last, so that a decoded no-break space is not collapsed.
        return ConvertHTMLChars(std::move(text));
    // No reference reaches over a "]]>" (its characters end every one), so the pieces between
    // the written markers decode alone, and the markers stand between them unchanged. Each piece
    // is moved up to the end of what is done and decoded there.
    qsizetype done = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype marker = findText(text, kCdataEnd, from);
        const qsizetype end = marker < 0 ? text.size() : marker;
        if (done < from)
            std::memmove(text.data() + done, text.constData() + from,
                         size_t(end - from) * sizeof(QChar));
        done = convertHtmlCharsIn(text, done, done + (end - from));
        if (marker < 0)
            break;
        writtenCdataEnds->append(done);
        std::memmove(text.data() + done, kCdataEnd.data(),
                     size_t(kCdataEnd.size()) * sizeof(QChar));
        done += kCdataEnd.size();
        from = marker + kCdataEnd.size();
    }
    text.truncate(done);
    QString result = std::move(text);
    // Positions to numbers among all "]]>" of the result: they never overlap one another, so a
    // written one is found where it was put.
    qsizetype number = 0;
    qsizetype next = 0;
    for (qsizetype at = findText(result, kCdataEnd); at >= 0;
         at = findText(result, kCdataEnd, at + kCdataEnd.size()), ++number) {
        if (next < writtenCdataEnds->size() && writtenCdataEnds->at(next) == at)
            (*writtenCdataEnds)[next++] = number;
    }
    return result;
}

void stripHtml(QString& text, qsizetype from) {
    removeCdataMarkers(text, from);
    removeTags(text, from, [](QStringView tagText) {
        TagWordBuffer buffer;
        const std::string_view word = tagWord(tagText, buffer);
        if (word == "td" || word == "/td" || word == "p" || word == "/p" || word == "br")
            return TagBreak{kOneBreak};
        return TagBreak{{}, isBlockTag(word)};
    });
    // A CDATA end marker that lost its start still has no place in a message.
    removeAll(text, from, kCdataEnd);
}

} // namespace

QString ParseHTML(QStringView text) {
    return reportedOr(QStringLiteral("ParseHTML"), QString(),
                      [&] { return parseHtml(text, nullptr); });
}

QString ParseHTML(const QString& text) {
    return ParseHTML(QStringView(text));
}

QString ParseHTML(QStringView text, QList<qsizetype>* writtenCdataEnds) {
    if (writtenCdataEnds)
        writtenCdataEnds->clear();
    return reportedOr(QStringLiteral("ParseHTML"), QString(), [&] {
        QList<qsizetype> ends;
        QString result = parseHtml(text, writtenCdataEnds ? &ends : nullptr);
        if (writtenCdataEnds)
            *writtenCdataEnds = std::move(ends);
        return result;
    });
}

void stripHtmlFrom(QString& text, qsizetype from) {
    runReported(
        QStringLiteral("StripHTML"), [&] { stripHtml(text, from); }, [&] { text.truncate(from); });
}

QString StripHTML(QString text) {
    stripHtmlFrom(text, 0);
    return text;
}

namespace {

// The second pass over a cell whose raw value held markup of its own: the first pass removed all
// of it but the "]]>" markers that stood outside a CDATA section. Every "<" left, and every tag
// or CDATA start made of one, came from a character reference and is text ("the <title> tag").
// The markers the feed wrote go; when it is not known which those are, a "]]>" that closes a
// "<![CDATA[" of the text before it is taken for text and any other for a marker.
void removeWrittenCdataEnds(QString& text, qsizetype start,
                            const QList<qsizetype>* writtenCdataEnds) {
    qsizetype at = findText(QStringView(text).mid(start), kCdataEnd);
    if (at < 0)
        return;
    Overwriter out(text, start);
    const QStringView in = QStringView(text).mid(start);
    qsizetype from = 0;
    qsizetype number = 0;
    qsizetype next = 0;
    qsizetype textStart = writtenCdataEnds ? -1 : findText(in, kCdataStart);
    while (at >= 0) {
        bool written;
        if (writtenCdataEnds) {
            written = next < writtenCdataEnds->size() && writtenCdataEnds->at(next) == number;
            if (written)
                ++next;
        } else {
            written = textStart < 0 || textStart > at;
            if (!written)
                textStart = findText(in, kCdataStart, at + kCdataEnd.size());
        }
        ++number;
        const qsizetype end = at + kCdataEnd.size();
        out.append(in.mid(from, (written ? at : end) - from));
        from = end;
        at = findText(in, kCdataEnd, from);
    }
    out.append(in.mid(from));
    text.truncate(start + out.written());
}

} // namespace

void cleanCellFrom(QString& text, qsizetype from, bool ownMarkup,
                   const QList<qsizetype>* writtenCdataEnds) {
    if (ownMarkup) {
        runReported(
            QStringLiteral("StripHTML"),
            [&] { removeWrittenCdataEnds(text, from, writtenCdataEnds); },
            [&] { text.truncate(from); });
    } else {
        stripHtmlFrom(text, from);
    }
    convertHtmlCharsFrom(text, from);
}

bool isEmptyMessageBody(const QString& cell, bool ownMarkup,
                        const QList<qsizetype>* writtenCdataEnds) {
    QString text = cell;
    cleanCellFrom(text, 0, ownMarkup, writtenCdataEnds);
    for (const QChar c : std::as_const(text)) {
        if (c != QLatin1Char(' ') && c != QChar(0xA0) && c != QLatin1Char('\r') &&
            c != QLatin1Char('\n'))
            return false;
    }
    return true;
}

} // namespace zeft
