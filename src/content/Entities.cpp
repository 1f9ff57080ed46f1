#include "Entities.h"

#include "Overwriter.h"
#include "common/CodePage.h"
#include "common/Failure.h"
#include "common/TextUtils.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <string_view>

namespace zeft {

namespace {

struct NamedEntity {
    const char* name; // without "&" and ";"
    char32_t replacement;
};

// The entities the program knows, in the order in which they are decoded. The order matters:
// "&amp;" gives an "&" that the rows after it may complete ("&amp;lt;" becomes "<"), while the
// rows before it never see that "&" ("&amp;quot;" stays "&quot;"). Every replacement has a form
// in the BBS code page; the symbols it lacks become "?".
constexpr std::array<NamedEntity, 128> kNamedEntities{{
    {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C},
    {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021},
    {"permil", 0x2030}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"spades", '?'},
    {"clubs", '?'},     {"hearts", '?'},    {"diams", '?'},     {"oline", '?'},
    {"larr", '?'},      {"uarr", '?'},      {"rarr", '?'},      {"darr", '?'},
    {"trade", 0x2122},  {"quot", '"'},      {"amp", '&'},       {"apos", '\''},
    {"frasl", '/'},     {"lt", '<'},        {"gt", '>'},        {"ndash", 0x2013},
    {"mdash", 0x2014},  {"nbsp", 0xA0},     {"iexcl", 0xA1},    {"cent", 0xA2},
    {"pound", 0xA3},    {"curren", 0xA4},   {"yen", 0xA5},      {"brvbar", 0xA6},
    {"brkbar", 0xA6},   {"sect", 0xA7},     {"uml", 0xA8},      {"die", 0xA8},
    {"copy", 0xA9},     {"ordf", 0xAA},     {"laquo", 0xAB},    {"not", 0xAC},
    {"shy", 0xAD},      {"reg", 0xAE},      {"macr", 0xAF},     {"hibar", 0xAF},
    {"deg", 0xB0},      {"plusmn", 0xB1},   {"sup2", 0xB2},     {"sup3", 0xB3},
    {"acute", 0xB4},    {"micro", 0xB5},    {"para", 0xB6},     {"middot", 0xB7},
    {"cedil", 0xB8},    {"sup1", 0xB9},     {"ordm", 0xBA},     {"raquo", 0xBB},
    {"frac14", 0xBC},   {"frac12", 0xBD},   {"frac34", 0xBE},   {"iquest", 0xBF},
    {"Agrave", 0xC0},   {"Aacute", 0xC1},   {"Acirc", 0xC2},    {"Atilde", 0xC3},
    {"Auml", 0xC4},     {"Aring", 0xC5},    {"AElig", 0xC6},    {"Ccedil", 0xC7},
    {"Egrave", 0xC8},   {"Eacute", 0xC9},   {"Ecirc", 0xCA},    {"Euml", 0xCB},
    {"Igrave", 0xCC},   {"Iacute", 0xCD},   {"Icirc", 0xCE},    {"Iuml", 0xCF},
    {"ETH", 0xD0},      {"Ntilde", 0xD1},   {"Ograve", 0xD2},   {"Oacute", 0xD3},
    {"Ocirc", 0xD4},    {"Otilde", 0xD5},   {"Ouml", 0xD6},     {"times", 0xD7},
    {"Oslash", 0xD8},   {"Ugrave", 0xD9},   {"Uacute", 0xDA},   {"Ucirc", 0xDB},
    {"Uuml", 0xDC},     {"Yacute", 0xDD},   {"THORN", 0xDE},    {"szlig", 0xDF},
    {"agrave", 0xE0},   {"aacute", 0xE1},   {"acirc", 0xE2},    {"atilde", 0xE3},
    {"auml", 0xE4},     {"aring", 0xE5},    {"aelig", 0xE6},    {"ccedil", 0xE7},
    {"egrave", 0xE8},   {"eacute", 0xE9},   {"ecirc", 0xEA},    {"euml", 0xEB},
    {"igrave", 0xEC},   {"iacute", 0xED},   {"icirc", 0xEE},    {"iuml", 0xEF},
    {"eth", 0xF0},      {"ntilde", 0xF1},   {"ograve", 0xF2},   {"oacute", 0xF3},
    {"ocirc", 0xF4},    {"otilde", 0xF5},   {"ouml", 0xF6},     {"divide", 0xF7},
    {"oslash", 0xF8},   {"ugrave", 0xF9},   {"uacute", 0xFA},   {"ucirc", 0xFB},
    {"uuml", 0xFC},     {"yacute", 0xFD},   {"thorn", 0xFE},    {"yuml", 0xFF},
}};

constexpr qsizetype kLongestEntityName = 6;

// Entity name (case counts) to its row in the table.
const QHash<QString, int>& entityRows() {
    static const QHash<QString, int> rows = [] {
        QHash<QString, int> map;
        for (int row = 0; row < int(kNamedEntities.size()); ++row)
            map.insert(QString::fromLatin1(kNamedEntities[size_t(row)].name), row);
        return map;
    }();
    return rows;
}

constexpr int kAmpRow = 22;
static_assert(std::string_view(kNamedEntities[kAmpRow].name) == "amp");

// The table row of the entity that starts with the "&" at `at`, or -1. Its length goes to
// `length`.
int entityAt(QStringView text, qsizetype at, qsizetype* length) {
    const qsizetype end = std::min(text.size(), at + kLongestEntityName + 2);
    for (qsizetype i = at + 1; i < end; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(';')) {
            const auto row = entityRows().constFind(text.mid(at + 1, i - at - 1).toString());
            if (row == entityRows().constEnd())
                return -1;
            *length = i - at + 1;
            return *row;
        }
        if (c == QLatin1Char('&'))
            return -1;
    }
    return -1;
}

// Both passes rewrite the text from `start` on where it lies: every entity and reference is longer
// than the character it stands for. All named entities of the table, with the effect of decoding
// them row by row in table order, in one pass. Occurrences of different entities never overlap
// (each runs from its "&" to the next ";"), so the rows only meet where "&amp;" leaves an "&" that
// a later row completes.
void decodeNamedEntities(QString& text, qsizetype start) {
    Overwriter out(text, start);
    const QStringView in = QStringView(text).mid(start);
    qsizetype from = 0;
    while (true) {
        const qsizetype amp = in.indexOf(QLatin1Char('&'), from);
        if (amp < 0)
            break;
        qsizetype length = 0;
        const int row = entityAt(in, amp, &length);
        if (row < 0) {
            out.append(in.mid(from, amp + 1 - from));
            from = amp + 1;
            continue;
        }
        out.append(in.mid(from, amp - from));
        from = amp + length;
        if (row == kAmpRow) {
            // The "&" joins the text after it; only rows after "&amp;" can still decode it.
            const QString joined =
                QLatin1Char('&') + in.mid(from, kLongestEntityName + 1).toString();
            qsizetype joinedLength = 0;
            const int later = entityAt(joined, 0, &joinedLength);
            if (later > kAmpRow) {
                out.appendCodePoint(kNamedEntities[size_t(later)].replacement);
                from += joinedLength - 1;
                continue;
            }
        }
        out.appendCodePoint(kNamedEntities[size_t(row)].replacement);
    }
    out.append(in.mid(from));
    text.truncate(start + out.written());
}

bool isDigitOf(QChar c, bool hex) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return true;
    return hex && ((c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                   (c >= QLatin1Char('A') && c <= QLatin1Char('F')));
}

// The character a numeric reference's digit text names, or -1 when it names none: a value of
// 0..255 is a byte of the BBS code page (feeds written for Windows use "&#150;" for the en
// dash), anything above is a Unicode code point.
int referencedChar(QStringView digits, bool hex) {
    digits = trimSpaces(digits);
    if (digits.isEmpty())
        return -1;
    qint64 value = 0;
    for (QChar c : digits) {
        if (!isDigitOf(c, hex))
            return -1;
        const int digit =
            c <= QLatin1Char('9') ? c.unicode() - '0' : (c.unicode() | 0x20) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return -1;
    return int(value);
}

// Numeric character references, in one left-to-right pass whose output is not scanned again.
void decodeNumericReferences(QString& text, qsizetype start) {
    Overwriter out(text, start);
    const QStringView in = QStringView(text).mid(start);
    qsizetype from = 0;
    while (true) {
        const qsizetype at = in.indexOf(u"&#", from);
        if (at < 0)
            break;
        out.append(in.mid(from, at - from));
        qsizetype digitsAt = at + 2;
        const bool hex = digitsAt < in.size() && (in.at(digitsAt) == QLatin1Char('x') ||
                                                  in.at(digitsAt) == QLatin1Char('X'));
        if (hex)
            ++digitsAt;
        const qsizetype maxDigits = hex ? 6 : 7;
        // A reference is a few characters long: its ";" is looked for only that far, or a text
        // of many "&#" would be searched to its end from every one of them.
        const qsizetype semicolon = in.mid(digitsAt, std::min(maxDigits + 1, in.size() - digitsAt))
                                        .indexOf(QLatin1Char(';'));
        QStringView digits;
        qsizetype next;
        if (semicolon >= 0) {
            digits = in.mid(digitsAt, semicolon);
            next = digitsAt + semicolon + 1;
        } else {
            qsizetype end = digitsAt;
            while (end < in.size() && end - digitsAt < maxDigits && isDigitOf(in.at(end), hex))
                ++end;
            digits = in.mid(digitsAt, end - digitsAt);
            next = end;
        }
        const int code = referencedChar(digits, hex);
        if (code < 0) {
            // Not a character: the "&#" stays as written and the text after it is read on.
            out.append(in.mid(at, digitsAt - at));
            from = digitsAt;
            continue;
        }
        if (code <= 0xFF)
            out.append(codePageChar(code));
        else
            out.appendCodePoint(char32_t(code));
        from = next;
    }
    out.append(in.mid(from));
    text.truncate(start + out.written());
}

} // namespace

void convertHtmlCharsFrom(QString& text, qsizetype from) {
    // Every entity and reference starts with "&"; without one nothing changes and a shared text
    // is not copied.
    if (!QStringView(text).mid(from).contains(QLatin1Char('&')))
        return;
    runReported(
        QStringLiteral("ConvertHTMLChars"),
        [&] {
            decodeNamedEntities(text, from);
            decodeNumericReferences(text, from);
        },
        [&] { text.truncate(from); });
}

QString ConvertHTMLChars(QString text) {
    convertHtmlCharsFrom(text, 0);
    return text;
}

} // namespace zeft
