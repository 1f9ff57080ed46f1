#pragma once

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace zeft {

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

// The markup that the HTML parser needs to see: limitNesting applied, inline markup that
// changes nothing in the readable text (span, em, custom elements...) left out, and every long
// stretch of running text without "&" replaced by a stand-in. The parser reads text character by
// character at a fraction of the speed of the rest of the rendering, and a stretch without
// references or tags comes out of it exactly as it went in.
// What one stand-in holds: a stretch of running text; or a whole link of plain text (the text,
// then in the next run its address, at -1 when it has none); or an image (its alt text, at -1
// when it has none); or one character (its code in `length`) that a reference gives. Positions
// and lengths are in the input.
struct StandInRun {
    enum Kind : quint8 { Text, Link, Image, Character };
    qsizetype at = 0;
    qsizetype length : 56;
    qsizetype kind : 8;
};
struct MarkupSkeleton {
    QString markup;
    std::vector<StandInRun> runs;
    // Where the markup may be cut into pieces that the parser reads one after the other with
    // the same result: after an end tag that leaves nothing open. A piece holds at least 256 Ki
    // characters, so the parser's tree (many times the size of its markup) stays small.
    std::vector<qsizetype> pieces;
};
MarkupSkeleton markupSkeleton(QStringView html, int maxOpen = kMaxOpenElements);

// The depth of the deepest node of the tree the HTML parser builds from the fragment `html`
// (exactly as given, without limitNesting). For tests and the fuzz target, which show that the
// limit holds for the parser's real tree.
int parsedTreeDepth(QStringView html);

} // namespace zeft
