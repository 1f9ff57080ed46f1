#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace zeft {

// "Trim" in this program removes the space character only; other white space stays.
QString trimSpaces(const QString& text);
QStringView trimSpaces(QStringView text);
QString trimLeadingSpaces(const QString& text);
QString trimTrailingSpaces(const QString& text);

// Splits `text` at `delimiter` (matched without regard to case). Element k of the original
// 1-based array is element k - 1 of the list. With limit >= 1 at most `limit` pieces are made,
// the last holding the rest; the list has at least max(minimum, 1) elements, missing ones "".
// An empty text gives no pieces; an empty delimiter one piece, the whole text.
QStringList SplitToArray(const QString& delimiter, const QString& text, int limit, int minimum);

// Replaces `search` by `replacement` (case counts): the first `count` occurrences, or all when
// count <= 0. With `repeat` all are replaced and the pass repeats while `search` is still found;
// a replacement that itself holds `search` gets one pass only, and rewritings that never settle are
// cut off, so it always ends.
QString ReplaceText(const QString& text, const QString& search, const QString& replacement,
                    int count, bool repeat);

// The number at the start of `text`, read the way the BBS tools read numbers: spaces are skipped,
// an optional sign, digits, a decimal point and an exponent; reading stops at the first character
// that cannot continue the number, and a text that does not begin with one reads as 0.
double leadingNumber(const QString& text);

// Where character `c` first stands in `text` at or after `from`, or -1. Inline, eight units at a
// time where the processor allows: markup is searched for "<", ">" and "&" every few characters,
// and a library call per search costs more than the search.
inline qsizetype findChar(QStringView text, char16_t c, qsizetype from = 0) {
    const char16_t* const data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = std::max<qsizetype>(from, 0);
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted)));
        if (mask != 0)
            return i + std::countr_zero(mask) / 2;
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == c)
            return i;
    }
    return -1;
}

// Where the two units `first` and `second` first stand side by side in `text` at or after
// `from`, or -1.
inline qsizetype findPair(QStringView text, char16_t first, char16_t second, qsizetype from = 0) {
    const char16_t* const data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = std::max<qsizetype>(from, 0);
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i wantedFirst = _mm_set1_epi16(short(first));
    const __m128i wantedSecond = _mm_set1_epi16(short(second));
    for (; i + 9 <= size; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi16(here, wantedFirst), _mm_cmpeq_epi16(next, wantedSecond))));
        if (mask != 0)
            return i + std::countr_zero(mask) / 2;
    }
#endif
    for (; i + 1 < size; ++i) {
        if (data[i] == first && data[i + 1] == second)
            return i;
    }
    return -1;
}

// Where `needle` (not empty) first stands in `text` at or after `from`, or -1: what
// QStringView::indexOf gives. The search runs from one occurrence of the needle's first character
// to the next, which the library finds a block at a time; a feed's markers ("<![CDATA[", "]]>",
// "</description") start with characters that are rare enough for this to read the text about
// once, where the library's general search weighs every character.
qsizetype findText(QStringView text, QStringView needle, qsizetype from = 0);
// The same with ASCII letters of the needle matched in either case (the needle is ASCII, in lower
// case): a feed's closing tags are written in any letter case.
qsizetype findTextNoCase(QStringView text, QStringView needle, qsizetype from = 0);

// Rounds to the nearest integer, halves to the even neighbour.
double roundHalfEven(double value);

} // namespace zeft
