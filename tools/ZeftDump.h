#pragma once

#include <QStringList>
#include <QTextStream>

namespace zeft {

// Exit statuses of zeft-dump.
inline constexpr int kDumpOk = 0;
inline constexpr int kDumpDamaged = 1; // files missing, unreadable or inconsistent
inline constexpr int kDumpUsage = 2;   // a bad command line

// zeft-dump [--dir DIR] [--json] [DATABASE]: lists the BBS's DATABASE.CFG records, or prints
// every message of DATABASE as a caller reads it. `arguments` holds the program name first.
// Reads only; never writes a file or the error log.
int runZeftDump(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace zeft
