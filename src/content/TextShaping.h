#pragma once

#include <QString>

namespace zeft {

// Breaks `text` into lines of at most `width` characters (CR LF line ends), after the last space
// or hyphen that fits. Yields to the window system after every line. Never throws.
QString WordWrap(const QString& text, int width, bool widenForCode3);
// WordWrap on the part of `text` from position `from` on, in place: the part before it stays,
// and a long text is not held twice.
void wordWrapPart(QString& text, qsizetype from, int width, bool widenForCode3);

QString TrimLeadingNewlines(const QString& text, bool trimBlanks);
QString TrimTrailingNewlines(const QString& text, bool trimBlanks);
QString TrimNewlines(const QString& text, bool trimBlanks);

// Occurrences of `find` in `text` from the 1-based position `start`, overlapping ones included.
int CountOccurrences(const QString& text, const QString& find, int start);

} // namespace zeft
