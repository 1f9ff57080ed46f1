#include "TextUtils.h"

#include <cmath>

namespace zeft {

namespace {
qsizetype leadingSpaces(QStringView text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' '))
        ++start;
    return start;
}

qsizetype lengthWithoutTrailingSpaces(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return end;
}
} // namespace

QString trimLeadingSpaces(const QString& text) {
    return text.mid(leadingSpaces(text));
}

QString trimTrailingSpaces(const QString& text) {
    return text.left(lengthWithoutTrailingSpaces(text));
}

QStringView trimSpaces(QStringView text) {
    const QStringView head = text.left(lengthWithoutTrailingSpaces(text));
    return head.mid(leadingSpaces(head));
}

QString trimSpaces(const QString& text) {
    return trimLeadingSpaces(trimTrailingSpaces(text));
}

namespace {

// How seldom a character stands in a feed's HTML, roughly: the search goes from one occurrence of
// the needle's rarest character to the next. Tags, words and spaces are everywhere; brackets and
// exclamation marks are not.
int rarity(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x80 || u == u'[' || u == u']' || u == u'!' || u == u'#' || u == u'{' || u == u'}' ||
        u == u'|' || u == u'^' || u == u'~' || u == u'`' || u == u'\\')
        return 2;
    if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return 1;
    return 0;
}

} // namespace

qsizetype findText(QStringView text, QStringView needle, qsizetype from) {
    qsizetype key = 0;
    for (qsizetype i = 1; i < needle.size(); ++i) {
        if (rarity(needle.at(i)) > rarity(needle.at(key)))
            key = i;
    }
    const qsizetype last = text.size() - needle.size();
    const QChar keyChar = needle.at(key);
    while (from <= last) {
        const qsizetype at = findChar(text, keyChar.unicode(), from + key) - key;
        if (at < 0 || at > last)
            return -1;
        if (text.mid(at, needle.size()) == needle)
            return at;
        from = at + 1;
    }
    return -1;
}

qsizetype findTextNoCase(QStringView text, QStringView needle, qsizetype from) {
    const qsizetype last = text.size() - needle.size();
    const QChar first = needle.front();
    const bool firstIsLetter = first.isLetter();
    const bool pairFirst = !firstIsLetter && needle.size() >= 2 && needle.at(1).unicode() < 0x80 &&
                           !needle.at(1).isLetterOrNumber();
    // As QStringView::indexOf with Qt::CaseInsensitive: by case folding, under which a few
    // characters beyond ASCII (the Kelvin sign, the long s) match ASCII letters.
    auto foldedEqual = [](QChar c, QChar lower) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            return (u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u) == lower.unicode();
        return c.toCaseFolded() == lower;
    };
    while (from <= last) {
        qsizetype at;
        if (firstIsLetter) {
            // Rare in feeds: closing texts start with "<".
            at = from;
            while (at <= last && !foldedEqual(text.at(at), first))
                ++at;
        } else if (pairFirst) {
            // "</": HTML is full of "<", closing tags far less so. Neither unit is a letter, and
            // nothing but itself folds to one of them.
            at = findPair(text, first.unicode(), needle.at(1).unicode(), from);
        } else {
            at = findChar(text, first.unicode(), from);
        }
        if (at < 0 || at > last)
            return -1;
        qsizetype i = 1;
        while (i < needle.size() && foldedEqual(text.at(at + i), needle.at(i)))
            ++i;
        if (i == needle.size())
            return at;
        from = at + 1;
    }
    return -1;
}

QStringList SplitToArray(const QString& delimiter, const QString& text, int limit, int minimum) {
    QStringList pieces;
    if (!text.isEmpty()) {
        if (delimiter.isEmpty()) {
            pieces.append(text);
        } else {
            qsizetype from = 0;
            while (limit < 1 || pieces.size() < limit - 1) {
                const qsizetype at = text.indexOf(delimiter, from, Qt::CaseInsensitive);
                if (at < 0)
                    break;
                pieces.append(text.mid(from, at - from));
                from = at + delimiter.size();
            }
            pieces.append(text.mid(from));
        }
    }
    const qsizetype size = std::max<qsizetype>({pieces.size(), minimum, 1});
    while (pieces.size() < size)
        pieces.append(QString());
    return pieces;
}

namespace {
QString replaceCounted(const QString& text, const QString& search, const QString& replacement,
                       int count) {
    QString out;
    qsizetype from = 0;
    int done = 0;
    while (count <= 0 || done < count) {
        const qsizetype at = text.indexOf(search, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        out += QStringView(text).mid(from, at - from);
        out += replacement;
        from = at + search.size();
        ++done;
    }
    if (done == 0)
        return text;
    out += QStringView(text).mid(from);
    return out;
}
} // namespace

QString ReplaceText(const QString& text, const QString& search, const QString& replacement,
                    int count, bool repeat) {
    if (search.isEmpty() || search == replacement)
        return text;
    if (!repeat)
        return replaceCounted(text, search, replacement, count);
    QString current = replaceCounted(text, search, replacement, 0);
    // A replacement that holds the search text would be found again after every pass.
    if (replacement.contains(search))
        return current;
    // A shortening pass settles within the text's length; a rewriting that keeps or grows the
    // length may never settle, so it gets as many passes as the text had characters, within a
    // bounded growth.
    const qsizetype maxSize = 16 * text.size() + 1024;
    for (qsizetype pass = 0; current.contains(search) && pass < text.size(); ++pass) {
        current = replaceCounted(current, search, replacement, 0);
        if (current.size() > maxSize)
            break;
    }
    return current;
}

double leadingNumber(const QString& text) {
    // Spaces inside the number are ignored, as the BBS's own number reader does.
    QString compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r'))
            compact.append(c);
    }
    qsizetype i = 0;
    const qsizetype n = compact.size();
    auto isDigit = [&](qsizetype k) {
        return k < n && compact.at(k) >= QLatin1Char('0') && compact.at(k) <= QLatin1Char('9');
    };
    QByteArray number;
    if (i < n && (compact.at(i) == QLatin1Char('+') || compact.at(i) == QLatin1Char('-')))
        number.append(char(compact.at(i++).unicode()));
    bool digits = false;
    while (isDigit(i)) {
        number.append(char(compact.at(i++).unicode()));
        digits = true;
    }
    if (i < n && compact.at(i) == QLatin1Char('.')) {
        number.append('.');
        ++i;
        while (isDigit(i)) {
            number.append(char(compact.at(i++).unicode()));
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    if (i < n && (compact.at(i).toLower() == QLatin1Char('e') ||
                  compact.at(i).toLower() == QLatin1Char('d'))) {
        qsizetype j = i + 1;
        QByteArray exponent("e");
        if (j < n && (compact.at(j) == QLatin1Char('+') || compact.at(j) == QLatin1Char('-')))
            exponent.append(char(compact.at(j++).unicode()));
        if (isDigit(j)) {
            while (isDigit(j) && exponent.size() < 8)
                exponent.append(char(compact.at(j++).unicode()));
            number.append(exponent);
        }
    }
    return std::strtod(number.constData(), nullptr);
}

double roundHalfEven(double value) {
    return std::nearbyint(value);
}

} // namespace zeft
