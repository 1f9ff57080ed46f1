#pragma once

#include <QFile>

namespace zeft {

// The BBS's files of signed 32-bit little-endian values: the read pointers of a database
// (<name>.QSC) and the global message counter (DBSEQ.DAT, value 1). Value i, counted from 1,
// starts at byte (i - 1) * 4.
inline constexpr int kValueSize = 4;

// Number of whole values in the open file; a shorter piece at the end is not a value.
qint64 valueCount(const QFile& file);
// Value i of the open file. Bytes missing at the end of a short file read as 0.
qint32 readValue(QFile& file, qint64 index);
// Writes value i in place. Throws ZeftError with the system's description on failure.
void writeValue(QFile& file, qint64 index, qint32 value);

} // namespace zeft
