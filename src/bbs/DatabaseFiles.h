#pragma once

#include <QString>

namespace zeft {

// New files wait under these suffixes beside the database until they are complete and on disk;
// the old .DAT waits under kOldSuffix until the .BIN is in place too.
inline constexpr auto kNewSuffix = ".ZEFTNEW";
inline constexpr auto kOldSuffix = ".ZEFTOLD";

// The files of one message database, named once: its pair, its read pointers and the names its
// replacement uses on the way.
struct DatabaseFiles {
    QString name; // the upper-case file-name stem
    QString dat;
    QString bin;
    QString qsc;
    QString newDat;
    QString newBin;
    QString oldDat;

    // The database `name` (trimmed, upper-cased) in `directory`, a directory text as
    // SYSPATHS.CFG gives it. Throws ZeftError when the directory is unusable.
    static DatabaseFiles in(const QString& directory, const QString& name);
    // The database `name` in the BBS's database directory.
    static DatabaseFiles of(const QString& name);

    // A replacement stopped between its two renames left the new .DAT in place over the old
    // .BIN, with the new .BIN beside them and the old .DAT kept aside: the headers of one
    // generation over the texts of the other. Only that moment leaves a new .BIN with a kept
    // .DAT and no new .DAT, since every clean-up removes a new .BIN before the new .DAT.
    bool isHalfReplaced() const;
};

} // namespace zeft
