/*
 * Derives every path that one message database uses from its name. in builds the pair, pointer and
 * transition names, of roots them in the BBS's database directory, and isHalfReplaced reads state
 * from which files exist.
 */
#include "DatabaseFiles.h"

#include "SysPaths.h"
#include "common/FileUtils.h"
#include "common/TextUtils.h"

namespace zeft {

DatabaseFiles DatabaseFiles::in(const QString& directory, const QString& name) {
    DatabaseFiles files;
    // Every derived name starts from this stem, so " foo " gives FOO.DAT.
    files.name = trimSpaces(name).toUpper();
    files.dat = requireBbsPath(directory, files.name + QStringLiteral(".DAT"));
    files.bin = requireBbsPath(directory, files.name + QStringLiteral(".BIN"));
    files.qsc = requireBbsPath(directory, files.name + QStringLiteral(".QSC"));
    files.newDat = files.dat + QLatin1String(kNewSuffix);
    files.newBin = files.bin + QLatin1String(kNewSuffix);
    files.oldDat = files.dat + QLatin1String(kOldSuffix);
    return files;
}

DatabaseFiles DatabaseFiles::of(const QString& name) {
    return in(SysPaths().databasePath(), name);
}

bool DatabaseFiles::isHalfReplaced() const {
    return isPlainFileName(oldDat) && isPlainFileName(newBin) && !isPlainFileName(newDat);
}

} // namespace zeft
