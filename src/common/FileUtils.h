#pragma once

#include <QFile>
#include <QIODeviceBase>
#include <QString>

namespace zeft {

// The small file routines the whole program uses. All are silent: a failure is cleared inside
// and they return the result stated here, never showing or logging anything.

// True when a plain file exists at `path`. A path with "?" or "*", or `listing` set, is taken as
// a pattern and is true when it matches at least one plain, non-hidden file.
bool FileExists(const QString& path, bool listing);
// Creates an empty file when none exists (or empties it when `truncate`). False when that fails.
bool CreateEmptyFile(const QString& path, bool truncate);
// Deletes the file, or every plain file a pattern matches. True also when nothing existed; false
// at the first file that cannot go (a read-only file, one without its owner's write permission,
// is refused as Windows refuses it, even to an administrator).
bool DeleteFiles(const QString& path);
// Moves `source` over `target`, replacing it. False when the source is missing or the move fails.
bool MoveFile(const QString& source, const QString& target);
// True when the file exists and cannot be opened with `mode` ("READ", "WRITE" or "READ WRITE";
// anything else means "READ WRITE") while denying others exactly that access: another process
// holds a conflicting advisory lock, holds the file open with conflicting access, or the access
// itself is refused (writing to a read-only file counts as refused).
bool IsFileLocked(const QString& path, const QString& mode);

// Opens `file` the way every BBS file is opened: shared, taking no lock. Throws ZeftError with
// the system's description when the open fails, or when another process holds an advisory lock
// that denies the access asked for (a shared lock denies writing, an exclusive one everything);
// a refused file is never truncated.
void openShared(QFile& file, QIODeviceBase::OpenMode mode);

// Joins a directory text from the BBS's SYSPATHS.CFG to a file name. The directory is trimmed of
// spaces; BBS paths are written with "\", which counts as a separator on this platform too.
QString joinBbsPath(const QString& directory, const QString& fileName);

} // namespace zeft
