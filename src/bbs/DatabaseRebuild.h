#pragma once

#include "content/ItemTable.h"

#include <QString>

#include <functional>

namespace zeft {

inline constexpr auto kDatabaseCfgName = "DATABASE.CFG";
inline constexpr auto kScratchDatName = "ZEFTTEMP.DAT";
inline constexpr auto kScratchBinName = "ZEFTTEMP.BIN";
// New files wait under these suffixes beside the database until they are complete and on disk;
// the old .DAT waits under kOldSuffix until the .BIN is in place too.
inline constexpr auto kNewSuffix = ".ZEFTNEW";
inline constexpr auto kOldSuffix = ".ZEFTOLD";

// Rebuilds the message database `databaseName` from one feed's item table: one message per item
// with a title, the last item first. Sets the title of the database's DATABASE.CFG records to
// the channel title and resets the callers' read pointers. Gives up quietly when the table has no
// item or no channel title, or when the BBS holds a database file. An invalid name and every
// failure are reported (kind AddToDatabase) and leave the old database whole. True when the
// database's files were replaced.
bool AddToDatabase(const QString& databaseName, const ItemTable& table);

// Resets the read pointers of the database in <name>.QSC: values below 32760 become 0, the
// others stay. Failures are reported (kind UpdatePointers).
void UpdatePointers(const QString& databaseName);

// True when `name`, trimmed, can name the files of one database: not empty, not "." or "..",
// and without "/", "\", ":" or control characters.
bool isValidDatabaseName(const QString& name);

// Places in a rebuild where tests step in: another program taking a lock, or a step failing
// (the probe throws). ScratchWritten lies between the two lock tests.
enum class RebuildPoint { ScratchWritten, CopyDat, CopyBin, RenameDat, RenameBin };
using RebuildProbe = std::function<void(RebuildPoint)>;
// Installs `probe` (empty: none) and returns the one it replaces.
RebuildProbe setRebuildProbe(RebuildProbe probe);

} // namespace zeft
