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

bool tagNameIs(QStringView tagText, QLatin1StringView name) {
    // Only as many characters as the name has, and the one after it, are looked at: a tag text
    // can be as long as the document.
    if (tagText.size() < name.size() ||
        (tagText.size() > name.size() && tagText.at(name.size()) != QLatin1Char(' ')))
        return false;
    const QStringView word = tagText.left(name.size());
    return !word.contains(QLatin1Char(' ')) && word.compare(name, Qt::CaseInsensitive) == 0;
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
