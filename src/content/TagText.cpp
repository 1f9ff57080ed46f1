#include "TagText.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace zeft {

QString tagName(QStringView tagText) {
    // A word longer than any name of the feed formats is cut: it names nothing the scan knows,
    // and a tag text can be as long as the document.
    const QStringView head = tagText.left(kLongestTagName + 1);
    qsizetype end = 0;
    while (end < head.size() && head.at(end) != QLatin1Char(' ') &&
           head.at(end) != QLatin1Char('\r') && head.at(end) != QLatin1Char('\n'))
        ++end;
    return head.left(end).toString().toLower();
}

std::string_view tagWord(QStringView tagText, TagWordBuffer& buffer) {
    size_t size = 0;
    for (const QChar c : tagText) {
        if (c == QLatin1Char(' '))
            break;
        // Case folding takes a few letters beyond ASCII (the Kelvin sign, the long s) to ASCII.
        const char16_t folded = c.unicode() < 0x80 ? c.unicode() : c.toCaseFolded().unicode();
        if (folded >= 0x80 || size == buffer.size())
            return {};
        buffer[size++] = folded >= u'A' && folded <= u'Z' ? char(folded + 32) : char(folded);
    }
    return {buffer.data(), size};
}

namespace {

// Where the next CR or LF stands in data[from, size), or size.
qsizetype nextLineBreak(const char16_t* data, qsizetype from, qsizetype size) {
    qsizetype i = from;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i cr = _mm_set1_epi16(short(u'\r'));
    const __m128i lf = _mm_set1_epi16(short(u'\n'));
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i either = _mm_or_si128(_mm_cmpeq_epi16(units, cr), _mm_cmpeq_epi16(units, lf));
        const unsigned mask = unsigned(_mm_movemask_epi8(either));
        if (mask != 0)
            return i + std::countr_zero(mask) / 2;
    }
#endif
    while (i < size && data[i] != u'\r' && data[i] != u'\n')
        ++i;
    return i;
}

} // namespace

QString flattenLineBreaks(QStringView text) {
    // One copy, then the breaks are rewritten in it: a lone CR or LF becomes a space where it
    // stands, and only a CR LF pair, which shrinks, moves the text after it.
    QString out = text.toString();
    char16_t* const data = reinterpret_cast<char16_t*>(out.data());
    const qsizetype size = out.size();
    qsizetype read = nextLineBreak(data, 0, size);
    qsizetype written = read;
    while (read < size) {
        const bool pair = data[read] == u'\r' && read + 1 < size && data[read + 1] == u'\n';
        data[written++] = u' ';
        read += pair ? 2 : 1;
        const qsizetype next = nextLineBreak(data, read, size);
        if (written != read)
            std::memmove(data + written, data + read, size_t(next - read) * sizeof(char16_t));
        written += next - read;
        read = next;
    }
    out.truncate(written);
    return out;
}

} // namespace zeft
