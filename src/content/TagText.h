#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <string_view>

namespace zeft {

// Pieces of tag handling shared by the feed scan and the markup removal.

inline constexpr QStringView kCdataStart = u"<![CDATA[";
inline constexpr QStringView kCdataEnd = u"]]>";

// Longer than every tag name that the feed scan or the markup removal acts on.
inline constexpr qsizetype kLongestTagName = 17;

// The name of a tag: the first word of its text (what stands between "<" and ">"; a line break
// ends a word as a space does), in lower case, and no longer than kLongestTagName + 1
// characters. A tag text that begins with a space has the name "".
QString tagName(QStringView tagText);

// Room for the name of every tag that the markup removal acts on.
using TagWordBuffer = std::array<char, 16>;

// The first word of a tag text (up to its first space), folded to lower case as a comparison
// without regard to case folds it, when it is ASCII and fits in `buffer`; else "" (no tag the
// markup removal knows has such a name). Only as much of the text is read as the word is long: a
// tag text can be as long as the document.
std::string_view tagWord(QStringView tagText, TagWordBuffer& buffer);

// Every line break (CR LF, a lone CR or a lone LF) as one space.
QString flattenLineBreaks(QStringView text);

} // namespace zeft
