#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

#include "content/ItemTable.h"

namespace zeft {

// The lines every message of a feed starts with: the feed's title and link (each cut to its first
// 1,000 UTF-16 units, never inside a surrogate pair) and the rule under them. They are the same
// for every message of a rebuild, so the rebuild makes them once.
QString feedLines(const ItemTable& table);
// The same, taking the channel's title and link cells over: the table keeps nothing of them.
QString takeFeedLines(const ItemTable& table);

// Receives a message's text piece by piece, in order: a message can be most of a 32 MiB document,
// and its pieces are encoded and written as they come instead of being joined first.
using TextSink = std::function<void(QStringView)>;

// What the message header takes from the item: the start of its cleaned title and date, as much
// as a header field can hold.
struct HeaderTexts {
    QString subject;
    // Whether the item has a date (its raw cell is not blank), and the start of it.
    bool hasDate = false;
    QString date;
};

// Writes the message text for item row `row` into `sink`: `lines` (feedLines), the item's title
// (wrapped), date, link and description (cleaned and wrapped at 78 columns), and the signature;
// every line ends with CR LF. The row's cells are taken over: the table keeps nothing of them.
HeaderTexts writeMessageText(const ItemTable& table, int row, const QString& lines,
                             const TextSink& sink);

// The same text, whole, leaving the table as it was.
QString buildMessageText(const ItemTable& table, int row);

// The message text of the readable rendering: the same lines around the body as the classic
// text, the body being the item's fullest body rendered (wrapped, with its links listed at the
// end). An item without a title takes one made from the first line of that body; one whose title
// is empty once cleaned, or that has none and no body to make one from, gives no message: then
// nothing is written and nothing is returned. The row's cells are taken over.
std::optional<HeaderTexts> writeReadableMessageText(const ItemTable& table, int row,
                                                    const QString& lines, const TextSink& sink);

// A cell as it appears in a message: markup and entities gone, surrounding spaces removed.
QString cleanedCell(const ItemTable& table, int row, ItemField field);

// Whether a line or value is used is decided on the raw cell, not on its cleaned form.
bool isBlankCell(const QString& cell);

// The start of `text` that a text field of a record (a message header, a DATABASE.CFG record) is
// made from: enough characters for the widest such field, 64 bytes, or all of them.
QString headerText(QStringView text);

} // namespace zeft
