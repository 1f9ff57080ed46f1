#pragma once

#include <QVariant>

class QListWidget;

namespace zeft {

// Appends one line at the end of the list. A value that is not text is turned into text (a number
// into its decimal form) and trimmed of spaces.
void ListAddItem(QListWidget* list, const QVariant& value);
// Removes every line of the list.
void ListClear(QListWidget* list);

} // namespace zeft
