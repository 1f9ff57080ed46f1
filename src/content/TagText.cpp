#include "TagText.h"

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

QString flattenLineBreaks(QStringView text) {
    QString out;
    out.reserve(text.size());
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = data[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        out.append(data + from, i - from);
        out.append(QLatin1Char(' '));
        if (c == QLatin1Char('\r') && i + 1 < size && data[i + 1] == QLatin1Char('\n'))
            ++i;
        from = i + 1;
    }
    out.append(data + from, size - from);
    return out;
}

} // namespace zeft
