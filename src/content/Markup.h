#pragma once

#include <QList>
#include <QString>

namespace zeft {

// A raw feed value as plain text: its line breaks become spaces, break and paragraph tags line
// breaks (CR LF), block tags (li, div, h1, ...) end a line that holds text, other markup goes,
// runs of spaces shrink to one, entities are decoded. Never throws; on failure it reports and
// returns "".
QString ParseHTML(QStringView text);
QString ParseHTML(const QString& text);
// ParseHTML that also tells which "]]>" of the result the feed wrote as markup (outside any CDATA
// section) rather than through character references: their numbers, from 0, among all "]]>" of
// the result in the order they stand. Removing spaces at the ends keeps the numbers.
QString ParseHTML(QStringView text, QList<qsizetype>* writtenCdataEnds);

// Markup removal for message text: line breaks are kept, td/p/br tags give one CR LF, block tags
// end a line that holds text, other tags and "]]>" go, entities stay. The text is rewritten where
// it lies when the caller hands it over (std::move). Never throws; on failure it reports and
// returns "".
QString StripHTML(QString text);

// StripHTML on the part of `text` from position `from` on, in place; the part before it stays.
// On failure it reports and the part is removed.
void stripHtmlFrom(QString& text, qsizetype from);

// The second pass that a cell goes through on its way into a message (after ParseHTML made it):
// markup removal and entity decoding on the part of `text` from `from` on, in place.
// `ownMarkup` tells whether the cell's raw value held markup of its own
// (ItemTable::holdsOwnMarkup). Such a cell lost its markup in the first pass, so every "<" in it
// is text a character reference gave: no tag and no CDATA start is removed, only the "]]>" that
// the feed wrote (`writtenCdataEnds` from ParseHTML; without it, a "]]>" that closes a
// "<![CDATA[" of the text is kept and others go). A cell without markup of its own is
// entity-escaped HTML and loses its tags.
void cleanCellFrom(QString& text, qsizetype from, bool ownMarkup,
                   const QList<qsizetype>* writtenCdataEnds = nullptr);

// Whether the description cell would give an empty message body: nothing but spaces, no-break
// spaces and line ends once it went through the second pass.
bool isEmptyMessageBody(const QString& cell, bool ownMarkup,
                        const QList<qsizetype>* writtenCdataEnds = nullptr);

} // namespace zeft
