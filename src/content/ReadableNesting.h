#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <utility>
#include <vector>

namespace zeft {

// The value of `c` as a digit of a numeric character reference, hexadecimal or decimal, or -1.
inline int referenceDigit(char16_t c, bool hex) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (hex && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The most elements that markup may hold open before it reaches the HTML parser.
inline constexpr int kMaxOpenElements = 512;

// Drops, in place, every start tag that would open an element beyond `maxOpen` open elements,
// and the end tags that belong to the dropped ones; text, comments and every other tag stay.
// The HTML parser frees its tree recursively and searches its stack of open elements on every
// tag, so a document of a hundred thousand nested lists would exhaust the stack or take
// quadratic time. The count follows the parser's own rules closely enough to be an upper bound
// of its stack: where the rules are too involved to follow (misnested formatting, tables,
// foreign content), elements count as open for longer, never shorter. One pass, linear time.
void limitNesting(QString& html, int maxOpen = kMaxOpenElements);

// Stand-ins for stretches of text: kStandInStart2 and two digits, or kStandInStart3 and three,
// the stretch's number in base 4096 with the digits kStandInDigit0 + 0..4095, most significant
// first; characters of the private use area, which the parser passes through unchanged. A
// stretch that itself holds any character of that area always gets a stand-in, and so does a
// reference to one, so the parser's text never holds one that is not part of a stand-in.
inline constexpr char16_t kStandInDigit0 = 0xE000;
inline constexpr int kStandInBase = 4096;
inline constexpr char16_t kStandInStart2 = 0xF8F2;
inline constexpr char16_t kStandInStart3 = 0xF8F3;
// The characters that only stand-ins may bring to the parser's text.
inline constexpr bool isStandInCharacter(char32_t c) {
    return c >= 0xE000 && c <= 0xF8FF;
}

// The character of a reference at text[amp] ("&name;" with one of the names feeds use most, or
// "&#...;" of a character that is no space, control, noncharacter or half of a surrogate pair)
// and its length; 0 for any other. The parser gives these as they are, in text and in values.
char32_t commonReference(QStringView text, qsizetype amp, qsizetype to, qsizetype& length);

// What one stand-in holds, one or more of these in a row: a stretch of running text; or a whole
// link of plain text (the text, then in the next run its address, at -1 when it has none, of
// kind Character when it holds common references to read); or
// an image (its alt text, at -1 when it has none); or one character (its code in `length`)
// that a reference gives. Positions and lengths are in the input. Eight bytes, as a long body
// has millions of them.
class StandInRun {
public:
    enum Kind : quint8 { Text, Link, Image, Character };
    static constexpr qsizetype kMaxLength = (qsizetype(1) << 28) - 1;

    StandInRun(qsizetype at, qsizetype length, Kind kind)
        : m_bits(quint64(at + 1) << 31 | quint64(length) << 3 | kind) {}
    qsizetype at() const { return qsizetype(m_bits >> 31) - 1; }
    qsizetype length() const { return qsizetype(m_bits >> 3 & kMaxLength); }
    Kind kind() const { return Kind(m_bits & 3); }
    // Whether the same stand-in holds the run after this one (after a link's address).
    bool continues() const { return m_bits & 4; }
    void setContinues() { m_bits |= 4; }

private:
    quint64 m_bits;
};

// The markup that the HTML parser needs to see: limitNesting applied, inline markup that
// changes nothing in the readable text (span, em, custom elements...) left out, and every long
// stretch of running text without "&" replaced by a stand-in. The parser reads text character by
// character at a fraction of the speed of the rest of the rendering, and a stretch without
// references or tags comes out of it exactly as it went in.
//
// The skeleton comes in pieces that the parser reads one after the other with the same result,
// cut where nothing is left open. A piece holds at least 256 Ki characters, so the parser's
// tree (many times the size of its markup) stays small; and only one piece with its runs is
// held at a time. `piece` is called with each piece's markup and the runs its stand-ins number
// (from 0 in every piece).
using SkeletonPiece = std::function<void(QStringView markup, const std::vector<StandInRun>& runs)>;
void markupSkeleton(QStringView html, const SkeletonPiece& piece, int maxOpen = kMaxOpenElements);

// The depth of the deepest node of the tree the HTML parser builds from the fragment `html`
// (exactly as given, without limitNesting). For tests and the fuzz target, which show that the
// limit holds for the parser's real tree.
int parsedTreeDepth(QStringView html);

} // namespace zeft
