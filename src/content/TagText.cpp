#include "TagText.h"

namespace zeft {

QString tagName(QStringView tagText) {
    const qsizetype space = tagText.indexOf(QLatin1Char(' '));
    return (space < 0 ? tagText : tagText.left(space)).toString().toLower();
}

bool tagNameIs(QStringView tagText, QLatin1StringView name) {
    const qsizetype space = tagText.indexOf(QLatin1Char(' '));
    const QStringView word = space < 0 ? tagText : tagText.left(space);
    return word.size() == name.size() && word.compare(name, Qt::CaseInsensitive) == 0;
}

QString flattenLineBreaks(const QString& text) {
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
