#pragma once

#include <QString>

#include "DatabaseFiles.h"
#include "DatabaseReplacement.h"
#include "content/ItemTable.h"
#include "content/MessageRendering.h"

namespace zeft {

inline constexpr auto kDatabaseCfgName = "DATABASE.CFG";

// Rebuilds the message database `databaseName` from one feed's item table: one message per item
// with a title, the last item first. Sets the title of the database's DATABASE.CFG records to
// the channel title and resets the callers' read pointers. Gives up quietly when the table has no
// item or no channel title, or when the BBS holds a database file. An invalid name and every
// failure are reported (kind AddToDatabase) and leave the old database whole. True when the
// database's files were replaced. The rows are taken over as their messages are written: a table
// serves one rebuild.
struct RebuildOptions {
    // Posts get the current date and time instead of the items' own dates.
    bool useCurrentDate = false;
    // The readable rendering takes each item's fullest body (the table must have been filled
    // with its readable sources) and imports items without a title under one made from it.
    MessageRendering rendering = MessageRendering::Classic;
};
bool AddToDatabase(const QString& databaseName, const ItemTable& table,
                   const RebuildOptions& options = {});

// Makes the database whole again when a replacement was stopped between its two renames: the
// old .DAT goes back over the new one. Every update does this for every database of its list
// before any fetch, so a database never stays half replaced while its feed is down. Leaves a
// database the BBS holds as it is; failures are reported (kind RepairDatabase). False when the
// database is still half replaced.
bool RepairDatabase(const QString& databaseName);

// Resets the read pointers of the database in <name>.QSC: values below 32760 become 0, the
// others stay. Failures are reported (kind UpdatePointers).
void UpdatePointers(const QString& databaseName);

// True when `name`, trimmed, can name the files of one database: a file-name stem as the BBS
// allows it, without spaces, control characters or any of . " * + , / : ; < = > ? [ \ ] |
// (which would make a path, a pattern or an extension).
bool isValidDatabaseName(const QString& name);

} // namespace zeft
