#pragma once

#include <QFile>
#include <QIODeviceBase>
#include <QString>

namespace zeft {

// The small file routines the whole program uses. All are silent: a failure is cleared inside
// and they return the result stated here, never showing or logging anything.

// True when a plain file exists at `path`. With `listing` set the path is taken as a pattern
// ("?" and "*") and is true when it matches at least one plain, non-hidden file; without it,
// "?" and "*" are characters of the name like any other.
bool FileExists(const QString& path, bool listing);
// Creates an empty file when none exists (or empties it when `truncate`). False when that fails.
bool CreateEmptyFile(const QString& path, bool truncate);
// Deletes the file (never a pattern's matches). True also when nothing existed; false when it
// cannot go (a read-only file, one without its owner's write permission,
// is refused as Windows refuses it, even to an administrator).
bool DeleteFiles(const QString& path);
// Moves `source` over `target`, replacing it. False when the source is missing or the move fails.
bool MoveFile(const QString& source, const QString& target);
// True when the file exists and cannot be opened with `mode` ("READ", "WRITE" or "READ WRITE";
// anything else means "READ WRITE") while denying others exactly that access: another process
// holds a conflicting advisory lock, holds the file open with conflicting access, or the access
// itself is refused (writing to a read-only file counts as refused).
bool IsFileLocked(const QString& path, const QString& mode);
// Whether IsFileLocked(path, "READ WRITE") holds for any of `paths`, every one probed, with one
// look through the other processes' open files for all of them.
bool AnyFileLocked(const QStringList& paths);

// Opens `file` the way every BBS file is opened: shared, taking no lock. Throws ZeftError with
// the system's description when the open fails, when the name is not a regular file (a FIFO or
// a device could block the program for ever), or when another process holds an advisory lock
// that denies the access asked for (a shared lock denies writing, an exclusive one everything);
// a refused file is never truncated. QIODevice::NewOnly creates the file and fails when any
// entry, a symbolic link included, already has the name.
void openShared(QFile& file, QIODeviceBase::OpenMode mode);

// Asks the system to start writing `length` bytes of the open file `fd` from `offset` to the
// disk now, without waiting for them: a sync that follows has less left to wait for. Only a
// hint; where the system has no such call, nothing happens.
void startWriteBack(int fd, qint64 offset, qint64 length);

// Whether a directory text from SYSPATHS.CFG can be used: not blank, and without the NUL
// characters that stand in the fields of a SYSPATHS.CFG that could not be read.
bool isUsableBbsDirectory(const QString& directory);

// Joins a directory text from the BBS's SYSPATHS.CFG to a file name. The directory is trimmed of
// spaces; BBS paths are written with "\", which counts as a separator on this platform too.
// "" when the directory is unusable: an empty field must never make a path at the root of the
// file system, and every file routine refuses "".
QString joinBbsPath(const QString& directory, const QString& fileName);
// The same for a file the caller is about to use: throws ZeftError when the directory is
// unusable.
QString requireBbsPath(const QString& directory, const QString& fileName);

// True when `path` itself is a regular file; a symbolic link is not followed.
bool isPlainFileName(const QString& path);
// Removes the name `path` (a file or a symbolic link, never what a link points to, never a
// directory). True when it is gone or never existed.
bool removeName(const QString& path);

} // namespace zeft
