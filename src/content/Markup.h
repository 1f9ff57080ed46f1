#pragma once

#include <QString>

namespace zeft {

// A raw feed value as plain text: its line breaks become spaces, break and paragraph tags line
// breaks (CR LF), other markup goes, runs of spaces shrink to one, entities are decoded.
// Never throws; on failure it reports and returns "".
QString ParseHTML(QStringView text);
QString ParseHTML(const QString& text);

// Markup removal for message text: line breaks are kept, td/p/br tags give one CR LF, other tags
// and "]]>" go, entities stay. The text is rewritten where it lies when the caller hands it over
// (std::move). Never throws; on failure it reports and returns "".
QString StripHTML(QString text);

// StripHTML on the part of `text` from position `from` on, in place; the part before it stays.
// On failure it reports and the part is removed.
void stripHtmlFrom(QString& text, qsizetype from);

} // namespace zeft
