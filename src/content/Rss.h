#pragma once

#include <QString>

#include "content/ItemTable.h"

namespace zeft {

// Fills `table` from one fetched feed document (RSS 0.9x/1.0/2.0, or Atom): row 0 the channel,
// rows 1..maxPosts the items in document order. The table is reshaped to rows 0..maxPosts first.
// Relative links are read against `documentUrl`, the address the document finally came from (in
// Atom, against the xml:base in effect where one is given).
// With `keepReadableSources`, each item also keeps the raw text of its fullest body for the
// readable rendering (ItemTable::readableSource).
// Never throws; a failure is reported (unit modZEFT) and what was stored so far stays.
void ParseRSS(const QString& text, ItemTable& table, int maxPosts,
              const QString& documentUrl = QString(), bool keepReadableSources = false);

} // namespace zeft
