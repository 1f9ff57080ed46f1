#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace zeft {

// Decodes the named entities of the fixed table (in its order) and numeric character references.
// The text is decoded where it lies when the caller hands it over (std::move), so a long text
// is not held twice. Never throws; on failure it reports and returns "".
QString ConvertHTMLChars(QString text);

// ConvertHTMLChars on the part of `text` from position `from` on, in place; the part before it
// stays. On failure it reports and the part is removed.
void convertHtmlCharsFrom(QString& text, qsizetype from);

// ConvertHTMLChars on text[from, to) in place, for a pass that decodes a text piece by piece:
// returns where the decoded piece now ends; the characters from there up to `to` are left over
// for the caller to write over, and the text after `to` is untouched. Throws on failure.
qsizetype convertHtmlCharsIn(QString& text, qsizetype from, qsizetype to);

// The named references in the order in which they are decoded, each name (without "&" and ";")
// with the text it gives: the program's table of 128, then the other names of HTML5.
QList<std::pair<QString, QString>> namedReferenceRows();

} // namespace zeft
