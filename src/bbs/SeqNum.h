#pragma once

#include <QtGlobal>

namespace zeft {

inline constexpr auto kSeqFileName = "DBSEQ.DAT";
// The counter starts again at 1 before it reaches this value.
inline constexpr qint32 kSeqNumLimit = 4000000;

// Takes the next message number from the BBS's global counter DBSEQ.DAT in the data directory
// and leaves it there, so that numbers keep rising across databases and runs. A missing or empty
// file is created and starts at 1 (the first answer is 2). On a failure it logs (unit modBRKW),
// sets `errorFlag` and answers 0.
qint32 GetSeqNum(bool& errorFlag);

} // namespace zeft
