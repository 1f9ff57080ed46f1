#pragma once

#include <QString>

namespace zeft {

// A raw feed value as plain text: its line breaks become spaces, break and paragraph tags line
// breaks (CR LF), other markup goes, runs of spaces shrink to one, entities are decoded.
// Never throws; on failure it reports and returns "".
QString ParseHTML(const QString& text);

// Markup removal for message text: line breaks are kept, td/p/br tags give one CR LF, other tags
// and "]]>" go, entities stay. Never throws; on failure it reports and returns "".
QString StripHTML(const QString& text);

} // namespace zeft
