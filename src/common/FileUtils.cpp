#include "FileUtils.h"

#include "Failure.h"
#include "TextUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeft {

namespace {

// The plain, non-hidden files that a pattern such as /dir/ZEFTTEMP.* names.
QStringList matchingFiles(const QString& pattern) {
    const QFileInfo info(pattern);
    QDir dir = info.dir();
    const QStringList names =
        dir.entryList(QStringList{info.fileName()}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    QStringList paths;
    for (const QString& name : names)
        paths.append(dir.filePath(name));
    return paths;
}

// The access modes another process's descriptor for the file holds, found through /proc.
// Bit 1: open for reading; bit 2: open for writing.
int accessHeldByOthers(dev_t device, ino_t inode) {
    int held = 0;
    const QString self = QString::number(::getpid());
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        processes.next();
        const QString pid = processes.fileName();
        if (pid == self || pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        const QString fdDir = processes.filePath() + QStringLiteral("/fd");
        QDirIterator fds(fdDir, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        while (fds.hasNext()) {
            fds.next();
            struct stat st {};
            if (::stat(QFile::encodeName(fds.filePath()).constData(), &st) != 0)
                continue;
            if (st.st_dev != device || st.st_ino != inode)
                continue;
            QFile fdinfo(processes.filePath() + QStringLiteral("/fdinfo/") + fds.fileName());
            int flags = O_RDWR; // unknown flags: assume the widest access
            if (fdinfo.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : fdinfo.readAll().split('\n')) {
                    if (line.startsWith("flags:")) {
                        bool ok = false;
                        const int value = line.mid(6).trimmed().toInt(&ok, 8);
                        if (ok)
                            flags = value;
                    }
                }
            }
            // A path-only descriptor can neither read nor write.
            if ((flags & O_PATH) != 0)
                continue;
            switch (flags & O_ACCMODE) {
            case O_RDONLY:
                held |= 1;
                break;
            case O_WRONLY:
                held |= 2;
                break;
            default:
                held |= 3;
                break;
            }
            if (held == 3)
                return held;
        }
    }
    return held;
}

// Whether another open file description holds an fcntl/OFD lock of a type that excludes `type`.
bool posixLockConflicts(int fd, short type) {
    struct flock probe {};
    probe.l_type = type;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    probe.l_pid = 0;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        return false;
    return probe.l_type != F_UNLCK;
}

// Whether a flock lock elsewhere excludes taking `operation` (LOCK_SH or LOCK_EX) now.
bool flockConflicts(int fd, int operation) {
    if (::flock(fd, operation | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

// A descriptor closed on every path.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

int accessFlags(bool read, bool write) {
    return read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
}

// Whether another holder's advisory lock denies the access asked for: a shared lock forbids
// writing, an exclusive one everything.
bool lockDenies(int fd, bool write) {
    return write ? posixLockConflicts(fd, F_WRLCK) || flockConflicts(fd, LOCK_EX)
                 : posixLockConflicts(fd, F_RDLCK) || flockConflicts(fd, LOCK_SH);
}

// Windows refuses writing to or deleting a file with the read-only attribute, even to an
// administrator; here a file without its owner's write permission counts as read-only.
bool isReadOnly(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

} // namespace

bool FileExists(const QString& path, bool listing) {
    return silentOr(false, [&] {
        const QString trimmed = trimSpaces(path);
        if (trimmed.isEmpty())
            return false;
        // "?" and "*" are characters of a name unless a listing is asked for: a database
        // named "NEW?" must never stand for every file the pattern matches.
        if (!listing) {
            const QFileInfo info(trimmed);
            return info.exists() && !info.isDir();
        }
        return !matchingFiles(trimmed).isEmpty();
    });
}

bool CreateEmptyFile(const QString& path, bool truncate) {
    return silentOr(false, [&] {
        const QString trimmed = trimSpaces(path);
        if (FileExists(trimmed, false) && !truncate)
            return true;
        QFile file(trimmed);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    });
}

bool DeleteFiles(const QString& path) {
    return silentOr(false, [&] {
        return !FileExists(path, false) || (!isReadOnly(path) && QFile::remove(path));
    });
}

bool MoveFile(const QString& source, const QString& target) {
    return silentOr(false, [&] {
        const QString from = trimSpaces(source);
        const QString to = trimSpaces(target);
        if (!FileExists(from, false))
            return false;
        // A rename replaces the target in one step, so no reader ever sees it half copied.
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
            return true;
        // Across file systems: copy over the target, then remove the source.
        QFile in(from);
        QFile out(to);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                return false;
            if (out.write(chunk) != chunk.size())
                return false;
        }
        in.close();
        if (!out.flush())
            return false;
        out.close();
        return QFile::remove(from);
    });
}

bool IsFileLocked(const QString& path, const QString& mode) {
    return silentOr(false, [&] {
        const QString trimmed = trimSpaces(path);
        QString wanted = trimSpaces(mode).toUpper();
        if (wanted != QLatin1String("READ") && wanted != QLatin1String("WRITE"))
            wanted = QStringLiteral("READ WRITE");
        if (!FileExists(trimmed, false))
            return false;
        const bool read = wanted != QLatin1String("WRITE");
        const bool write = wanted != QLatin1String("READ");
        if (write && isReadOnly(trimmed))
            return true;
        const int fd = ::open(QFile::encodeName(trimmed).constData(),
                              accessFlags(read, write) | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return true;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return true;
        }
        bool conflict = lockDenies(fd, write);
        ::close(fd);
        // We deny others what we ask: anyone holding the file open with that access conflicts.
        if (!conflict) {
            const int held = accessHeldByOthers(st.st_dev, st.st_ino);
            conflict = (read && (held & 1)) || (write && (held & 2));
        }
        return conflict;
    });
}

void openShared(QFile& file, QIODeviceBase::OpenMode mode) {
    const bool read = mode.testFlag(QIODevice::ReadOnly);
    const bool append = mode.testFlag(QIODevice::Append);
    const bool write = mode.testFlag(QIODevice::WriteOnly) || append;
    const bool newOnly = mode.testFlag(QIODevice::NewOnly);
    // As QFile does: writing alone cuts the file unless it appends or must be new.
    const bool truncate =
        mode.testFlag(QIODevice::Truncate) || (write && !read && !append && !newOnly);
    int flags = accessFlags(read, write) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (write && !mode.testFlag(QIODevice::ExistingOnly))
        flags |= O_CREAT;
    // Never through an existing name: O_EXCL also refuses a symbolic link, dangling or not.
    if (newOnly)
        flags |= O_CREAT | O_EXCL;
    if (append)
        flags |= O_APPEND;
    const QByteArray name = QFile::encodeName(file.fileName());
    if (name.isEmpty())
        throw ZeftError(QStringLiteral("No file name specified"));
    // Not blocking in the open: a FIFO put where a BBS file belongs would wait there for ever.
    Descriptor fd{::open(name.constData(), flags, 0666)};
    if (fd.fd < 0)
        throwSystemError(errno);
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0)
        throwSystemError(errno);
    if (S_ISDIR(st.st_mode))
        throwSystemError(EISDIR);
    if (!S_ISREG(st.st_mode))
        throw ZeftError(QStringLiteral("%1 is not a regular file").arg(file.fileName()));
    // Locks are tested before anything is cut: a file another program has locked must keep
    // its content.
    if (lockDenies(fd.fd, write))
        throwSystemError(EACCES);
    if (truncate && ::ftruncate(fd.fd, 0) != 0)
        throwSystemError(errno);
    // The file itself is opened by its name, so that it keeps the name for what follows. The
    // checks above hold for it only when the name still leads to the same file.
    if (!file.open(mode & ~QIODevice::NewOnly))
        throw ZeftError(file.errorString());
    struct stat opened {};
    if (::fstat(file.handle(), &opened) != 0 || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino) {
        file.close();
        throw ZeftError(QStringLiteral("%1 was replaced while it was opened").arg(file.fileName()));
    }
}

bool isUsableBbsDirectory(const QString& directory) {
    return !trimSpaces(directory).isEmpty() && !directory.contains(QChar(0));
}

QString joinBbsPath(const QString& directory, const QString& fileName) {
    if (!isUsableBbsDirectory(directory))
        return QString();
    QString dir = trimSpaces(directory);
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return dir + QLatin1Char('/') + fileName;
}

QString requireBbsPath(const QString& directory, const QString& fileName) {
    const QString path = joinBbsPath(directory, fileName);
    if (path.isEmpty())
        throw ZeftError(
            QStringLiteral("SYSPATHS.CFG names no usable directory for %1").arg(fileName));
    return path;
}

bool isPlainFileName(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool removeName(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT;
    return !S_ISDIR(st.st_mode) && ::unlink(name.constData()) == 0;
}

} // namespace zeft
