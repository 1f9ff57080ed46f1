#pragma once

#include <QString>
#include <QStringView>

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

// Whether the tag's name is `name` (given in lower case), without building the name.
bool tagNameIs(QStringView tagText, QLatin1StringView name);

// Every line break (CR LF, a lone CR or a lone LF) as one space.
QString flattenLineBreaks(QStringView text);

} // namespace zeft
