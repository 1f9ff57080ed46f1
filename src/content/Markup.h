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

// The second pass that a cell goes through on its way into a message (after ParseHTML made it):
// markup removal and entity decoding on the part of `text` from `from` on, in place.
// `ownMarkup` tells whether the cell's raw value held markup of its own
// (ItemTable::holdsOwnMarkup).
void cleanCellFrom(QString& text, qsizetype from, bool ownMarkup);

// Whether the description cell would give an empty message body: nothing but spaces, no-break
// spaces and line ends once it went through the second pass.
bool isEmptyMessageBody(const QString& cell, bool ownMarkup);

} // namespace zeft
