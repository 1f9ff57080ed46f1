#pragma once

#include <QString>

namespace zeft {

// Decodes the named entities of the fixed table (in its order) and numeric character references.
// The text is decoded where it lies when the caller hands it over (std::move), so a long text
// is not held twice. Never throws; on failure it reports and returns "".
QString ConvertHTMLChars(QString text);

// ConvertHTMLChars on the part of `text` from position `from` on, in place; the part before it
// stays. On failure it reports and the part is removed.
void convertHtmlCharsFrom(QString& text, qsizetype from);

} // namespace zeft
