#include "Entities.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Overwriter.h"
#include "common/CodePage.h"
#include "common/Failure.h"
#include "common/TextUtils.h"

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

// The named references of HTML5 that the table above lacks, as further rows after it in the
// order of their source list (src/content/Html5Entities.inc, made by scripts/make-html5-entities
// from the WHATWG list that Python's standard library carries). Their characters go through the
// code page like any other text.
struct Html5Entity {
    const char* name;
    const char16_t* text;
};
constexpr Html5Entity kHtml5Entities[] = {
#include "Html5Entities.inc"
};

constexpr int kRowCount = int(kNamedEntities.size() + std::size(kHtml5Entities));

// Longer than every name of both tables ("CounterClockwiseContourIntegral" has 31 letters).
constexpr qsizetype kLongestEntityName = 32;

struct Row {
    std::u16string name;
    QString text;
};

// Names are a few letters long and looked up at every "&" of a feed: a plain FNV-1a over the
// units costs less than the library's general hash of their bytes.
struct NameHash {
    size_t operator()(std::u16string_view name) const noexcept {
        uint64_t hash = 14695981039346656037ull;
        for (const char16_t unit : name) {
            hash ^= unit;
            hash *= 1099511628211ull;
        }
        return size_t(hash);
    }
};

// Short names, the ones feeds use, packed into one number: six bits a letter or digit, up to ten
// of them. Found by one multiplication and, mostly, one look into a table.
constexpr qsizetype kPackedNameLength = 10;

int nameCharCode(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return 1 + (c - u'0');
    if (c >= u'A' && c <= u'Z')
        return 11 + (c - u'A');
    if (c >= u'a' && c <= u'z')
        return 37 + (c - u'a');
    return 0;
}

// The packed name, or 0 for a name too long or with another character.
uint64_t packedName(std::u16string_view name) {
    if (name.empty() || qsizetype(name.size()) > kPackedNameLength)
        return 0;
    uint64_t packed = 0;
    for (const char16_t c : name) {
        const int code = nameCharCode(c);
        if (code == 0)
            return 0;
        packed = packed << 6 | uint64_t(code);
    }
    return packed;
}

class PackedNameTable {
public:
    // Keeps the first row of a name, as the map of all names does.
    void insert(uint64_t key, int row) {
        for (size_t at = slotOf(key);; at = (at + 1) & kMask) {
            if (m_slots[at].key == key)
                return;
            if (m_slots[at].key == 0) {
                m_slots[at] = {key, row};
                return;
            }
        }
    }
    int find(uint64_t key) const {
        for (size_t at = slotOf(key);; at = (at + 1) & kMask) {
            if (m_slots[at].key == key)
                return m_slots[at].row;
            if (m_slots[at].key == 0)
                return -1;
        }
    }

private:
    // More than three times the rows of both tables, so that a look rarely goes further.
    static constexpr int kBits = 13;
    static constexpr size_t kMask = (size_t(1) << kBits) - 1;
    static size_t slotOf(uint64_t key) {
        return size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
    }

    struct Slot {
        uint64_t key = 0;
        int row = -1;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(kMask + 1);
};

// Every row in decoding order, and each name (case counts) to its row.
struct Rows {
    std::vector<Row> rows;
    std::unordered_map<std::u16string_view, int, NameHash> byName;
    PackedNameTable byPackedName;
};

const Rows& entityRows() {
    static const Rows table = [] {
        Rows t;
        t.rows.reserve(size_t(kRowCount));
        for (const NamedEntity& e : kNamedEntities) {
            const QString name = QString::fromLatin1(e.name);
            QString text;
            if (QChar::requiresSurrogates(e.replacement))
                text = QString::fromUcs4(&e.replacement, 1);
            else
                text = QChar(char16_t(e.replacement));
            t.rows.push_back({name.toStdU16String(), text});
        }
        for (const Html5Entity& e : kHtml5Entities)
            t.rows.push_back(
                {QString::fromLatin1(e.name).toStdU16String(), QString::fromUtf16(e.text)});
        for (int row = 0; row < int(t.rows.size()); ++row) {
            t.byName.emplace(t.rows[size_t(row)].name, row);
            if (const uint64_t packed = packedName(t.rows[size_t(row)].name))
                t.byPackedName.insert(packed, row);
        }
        return t;
    }();
    return table;
}

int rowOfName(QStringView name) {
    const Rows& t = entityRows();
    const std::u16string_view units(reinterpret_cast<const char16_t*>(name.utf16()),
                                    size_t(name.size()));
    if (name.size() <= kPackedNameLength) {
        const uint64_t packed = packedName(units);
        return packed == 0 ? -1 : t.byPackedName.find(packed);
    }
    const auto found = t.byName.find(units);
    return found == t.byName.end() ? -1 : found->second;
}

bool isNameChar(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Decoding the rows one after the other, each replacing every occurrence of "&name;" in the text
// as it stands, would read the text once per row. The same result comes from one pass, because
// occurrences never overlap (each runs from an "&" over letters and digits to a ";") and rows only
// meet in a few ways: a row that gives "&" (amp, AMP) starts an occurrence with the name and ";"
// after it, a row that gives ";" (semi) ends one that an "&" and a name before it began, and such
// an occurrence is decoded only by a row that comes later than the one that completed it
// ("&amp;lt;" gives "<", "&amp;quot;" stays "&quot;", "&sext&semi;" gives the sextile).
//
// The pass keeps the pieces that may still join on a short stack: "&", "&name", and a few more
// while an "&" after them may still turn into the ";" they wait for. Each piece is an "&", a name
// or a ";", as written or given by a row (then with that row's number as the time it appeared).
class NamedReferenceDecoder {
public:
    NamedReferenceDecoder(QString& text, qsizetype start, qsizetype end)
        : m_out(text, start), m_in(QStringView(text).mid(start, end - start)) {}

    qsizetype run() {
        const qsizetype size = m_in.size();
        qsizetype pos = 0;
        while (pos < size) {
            if (m_stack.empty()) {
                const qsizetype amp = findChar(m_in, u'&', pos);
                if (amp < 0) {
                    m_out.append(m_in.mid(pos));
                    break;
                }
                m_out.append(m_in.mid(pos, amp - pos));
                pos = amp;
                if (const qsizetype next = decodeAlone(amp); next > amp) {
                    pos = next;
                    continue;
                }
            }
            const QChar c = m_in.at(pos);
            if (c == QLatin1Char('&')) {
                pushAmpersand(Piece{Piece::Ampersand, kWritten, pos, 1, -1});
                ++pos;
            } else if (c == QLatin1Char(';')) {
                m_stack.push_back(Piece{Piece::Semicolon, kWritten, pos, 1, -1});
                reduce();
                ++pos;
            } else if (isNameChar(c)) {
                // Only the letters and digits up to one more than the longest name are looked at
                // for a name; a longer run is never one, and is copied as it stands.
                qsizetype end = pos;
                while (end < size && end - pos <= kLongestEntityName && isNameChar(m_in.at(end)))
                    ++end;
                const int row = (end == size || !isNameChar(m_in.at(end))) &&
                                        m_stack.back().kind == Piece::Ampersand
                                    ? rowOfName(m_in.mid(pos, end - pos))
                                    : -1;
                if (row >= 0) {
                    m_stack.push_back(Piece{Piece::Name, kWritten, pos, end - pos, row});
                } else {
                    flush();
                    while (end < size && isNameChar(m_in.at(end)))
                        ++end;
                    m_out.append(m_in.mid(pos, end - pos));
                }
                pos = end;
            } else {
                flush();
            }
        }
        flush();
        return m_out.written();
    }

private:
    static constexpr int kWritten = -1; // the time of a piece that the feed wrote

    struct Piece {
        enum Kind { Ampersand, Name, Semicolon };
        Kind kind;
        int time;     // the row that gave it, or kWritten
        qsizetype at; // where a written piece stands in the input
        qsizetype length;
        int row; // of a name
    };

    void pushAmpersand(const Piece& piece) {
        if (!m_stack.empty()) {
            if (m_stack.back().kind == Piece::Ampersand) {
                // "&&": the first "&" starts nothing, and a name before it waited in vain.
                flush();
            } else if (m_stack.size() >= 4) {
                // "&a&b&": "&b" can only be ended by a ";" that a row gives, and "&b;" made so
                // never gives ";" again; so "&a" waits in vain.
                flushAllBut(2);
            }
        }
        m_stack.push_back(piece);
    }

    // Most references stand alone: "&name;" with nothing waiting before it, of a row that gives
    // neither "&" nor ";". Such a one is decoded here, without the stack, and so is "&amp;" when
    // no name follows it that its "&" could start. Returns where reading goes on, or `amp` when
    // the reference is left to the stack.
    qsizetype decodeAlone(qsizetype amp) {
        const qsizetype size = m_in.size();
        qsizetype end = amp + 1;
        while (end < size && end - amp <= kLongestEntityName && isNameChar(m_in.at(end)))
            ++end;
        if (end == amp + 1 || end >= size || m_in.at(end) != QLatin1Char(';'))
            return amp;
        const int row = rowOfName(m_in.mid(amp + 1, end - amp - 1));
        if (row < 0)
            return amp;
        const QString& text = entityRows().rows[size_t(row)].text;
        if (text == QLatin1String(";"))
            return amp;
        if (text == QLatin1String("&") && end + 1 < size && isNameChar(m_in.at(end + 1)))
            return amp;
        m_out.append(QStringView(text));
        return end + 1;
    }

    // Decodes "&name;" on top of the stack when its row comes after the rows that completed it.
    void reduce() {
        while (m_stack.size() >= 3) {
            const Piece& semicolon = m_stack[m_stack.size() - 1];
            const Piece& name = m_stack[m_stack.size() - 2];
            const Piece& ampersand = m_stack[m_stack.size() - 3];
            if (semicolon.kind != Piece::Semicolon || name.kind != Piece::Name ||
                ampersand.kind != Piece::Ampersand ||
                name.row <= std::max(ampersand.time, semicolon.time))
                break;
            const int row = name.row;
            m_stack.resize(m_stack.size() - 3);
            const QString& text = entityRows().rows[size_t(row)].text;
            if (text == QLatin1String("&")) {
                pushAmpersand(Piece{Piece::Ampersand, row, -1, 1, -1});
                return;
            }
            if (text == QLatin1String(";")) {
                m_stack.push_back(Piece{Piece::Semicolon, row, -1, 1, -1});
                continue;
            }
            flush();
            m_out.append(QStringView(text));
            return;
        }
        // A ";" that ends nothing, or an occurrence whose row came too early: all stays text.
        flush();
    }

    void write(const Piece& piece) {
        if (piece.at >= 0)
            m_out.append(m_in.mid(piece.at, piece.length));
        else
            m_out.append(piece.kind == Piece::Ampersand ? QLatin1Char('&') : QLatin1Char(';'));
    }

    void flushAllBut(size_t keep) {
        const size_t count = m_stack.size() - std::min(keep, m_stack.size());
        for (size_t i = 0; i < count; ++i)
            write(m_stack[i]);
        m_stack.erase(m_stack.begin(), m_stack.begin() + qsizetype(count));
    }
    void flush() { flushAllBut(0); }

    Overwriter m_out;
    const QStringView m_in;
    std::vector<Piece> m_stack;
};

// Rewrites text[start, end) where it lies: every occurrence is longer than the characters it
// gives. Returns the new end; what stands from there to the old end is left over.
qsizetype decodeNamedEntities(QString& text, qsizetype start, qsizetype end) {
    return start + NamedReferenceDecoder(text, start, end).run();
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

// Numeric character references in text[start, end), in one left-to-right pass whose output is not
// scanned again. Returns the new end, as decodeNamedEntities does.
qsizetype decodeNumericReferences(QString& text, qsizetype start, qsizetype end) {
    Overwriter out(text, start);
    const QStringView in = QStringView(text).mid(start, end - start);
    qsizetype from = 0;
    while (true) {
        const qsizetype at = findText(in, u"&#", from);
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
    return start + out.written();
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
            const qsizetype named = decodeNamedEntities(text, from, text.size());
            text.truncate(decodeNumericReferences(text, from, named));
        },
        [&] { text.truncate(from); });
}

qsizetype convertHtmlCharsIn(QString& text, qsizetype from, qsizetype to) {
    if (!QStringView(text).mid(from, to - from).contains(QLatin1Char('&')))
        return to;
    return decodeNumericReferences(text, from, decodeNamedEntities(text, from, to));
}

QList<std::pair<QString, QString>> namedReferenceRows() {
    QList<std::pair<QString, QString>> list;
    for (const Row& row : entityRows().rows)
        list.append({QString::fromStdU16String(row.name), row.text});
    return list;
}

QString ConvertHTMLChars(QString text) {
    convertHtmlCharsFrom(text, 0);
    return text;
}

} // namespace zeft
