#pragma once

#include "content/ItemTable.h"

#include <QByteArray>
#include <QString>

namespace zeft {

// The text of the message for item row `row`: the feed's title and link (each cut to its first
// 1,000 UTF-16 units, never inside a surrogate pair), the item's title (wrapped), date, link and
// description (cleaned and wrapped at 78 columns), and the signature; every line ends with CR LF.
QString buildMessageText(const ItemTable& table, int row);

// An item in the readable rendering: its fullest body rendered (wrapped, with its links listed
// at the end), and its title, made from the first line of that body when the item has none.
struct ReadableMessage {
    QString title;
    QString body;
};
// It takes the item's readable source over (ItemTable::takeReadableSource): call it once per row.
ReadableMessage readableMessage(const ItemTable& table, int row);
// The message text of the readable rendering: the same lines around the body as the classic
// text, the title being `message.title`.
QString buildReadableMessageText(const ItemTable& table, int row, const ReadableMessage& message);
// The same text in the BBS code page, as it is written into the .BIN.
QByteArray encodeReadableMessage(const ItemTable& table, int row, const ReadableMessage& message);

// A cell as it appears in a message: markup and entities gone, surrounding spaces removed.
QString cleanedCell(const ItemTable& table, int row, ItemField field);

// Whether a line or value is used is decided on the raw cell, not on its cleaned form.
bool isBlankCell(const QString& cell);

} // namespace zeft
