#include "FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Failure.h"
#include "TextUtils.h"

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

// A directory read with the platform's own calls: the scan of /proc below meets every open
// descriptor of every process, and a wrapper that builds a path string per entry costs more
// than the look itself.
struct DirHandle {
    DIR* dir;
    explicit DirHandle(DIR* d) : dir(d) {}
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    ~DirHandle() {
        if (dir)
            ::closedir(dir);
    }
};

// The access flags of descriptor `fd` of a process, from its fdinfo; unknown flags read as the
// widest access.
int descriptorFlags(int fdinfoDir, const char* fd) {
    int flags = O_RDWR;
    const int file = ::openat(fdinfoDir, fd, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return flags;
    char buffer[512];
    const ssize_t size = ::read(file, buffer, sizeof buffer - 1);
    ::close(file);
    if (size <= 0)
        return flags;
    buffer[size] = 0;
    const char* line = std::strstr(buffer, "flags:");
    if (line) {
        char* end = nullptr;
        const long value = std::strtol(line + 6, &end, 8);
        if (end != line + 6)
            flags = int(value);
    }
    return flags;
}

struct FileId {
    dev_t device;
    ino_t inode;
};

// The access modes other processes' descriptors hold for each of `files`, found through /proc in
// one look. Bit 1: open for reading; bit 2: open for writing.
std::vector<int> accessHeldByOthers(const std::vector<FileId>& files) {
    std::vector<int> heldPerFile(files.size(), 0);
    if (files.empty())
        return heldPerFile;
    const pid_t self = ::getpid();
    DirHandle processes(::opendir("/proc"));
    if (!processes.dir)
        return heldPerFile;
    while (const dirent* process = ::readdir(processes.dir)) {
        const char* pid = process->d_name;
        if (pid[0] < '0' || pid[0] > '9' || std::strtol(pid, nullptr, 10) == self)
            continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/fd", pid);
        DirHandle fds(::opendir(path));
        if (!fds.dir)
            continue;
        // Its fdinfo directory is opened only for a descriptor of one of the files: most
        // processes hold none.
        constexpr int kNotOpened = -2;
        int fdinfoDir = kNotOpened;
        while (const dirent* fd = ::readdir(fds.dir)) {
            if (fd->d_name[0] == '.')
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(fds.dir), fd->d_name, &st, 0) != 0)
                continue;
            for (size_t f = 0; f < files.size(); ++f) {
                if (st.st_dev != files[f].device || st.st_ino != files[f].inode)
                    continue;
                if (fdinfoDir == kNotOpened) {
                    std::snprintf(path, sizeof path, "/proc/%s/fdinfo", pid);
                    fdinfoDir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                }
                const int flags = fdinfoDir < 0 ? O_RDWR : descriptorFlags(fdinfoDir, fd->d_name);
                // A path-only descriptor can neither read nor write.
                if ((flags & O_PATH) != 0)
                    continue;
                switch (flags & O_ACCMODE) {
                case O_RDONLY:
                    heldPerFile[f] |= 1;
                    break;
                case O_WRONLY:
                    heldPerFile[f] |= 2;
                    break;
                default:
                    heldPerFile[f] |= 3;
                    break;
                }
            }
        }
        if (fdinfoDir >= 0)
            ::close(fdinfoDir);
    }
    return heldPerFile;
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

namespace {

// What IsFileLocked asks of one file: the access wanted, and the answer so far.
struct LockProbe {
    QString path;
    bool read = true;
    bool write = true;
    bool conflict = false;
    // Whether others' descriptors must still be looked at.
    bool lookAtOthers = false;
    FileId id{};
};

LockProbe probeOwnAccess(const QString& path, const QString& mode) {
    LockProbe probe;
    probe.path = trimSpaces(path);
    QString wanted = trimSpaces(mode).toUpper();
    if (wanted != QLatin1String("READ") && wanted != QLatin1String("WRITE"))
        wanted = QStringLiteral("READ WRITE");
    if (!FileExists(probe.path, false))
        return probe;
    probe.read = wanted != QLatin1String("WRITE");
    probe.write = wanted != QLatin1String("READ");
    if (probe.write && isReadOnly(probe.path)) {
        probe.conflict = true;
        return probe;
    }
    const int fd = ::open(QFile::encodeName(probe.path).constData(),
                          accessFlags(probe.read, probe.write) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        probe.conflict = true;
        return probe;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        probe.conflict = true;
        return probe;
    }
    probe.conflict = lockDenies(fd, probe.write);
    ::close(fd);
    probe.lookAtOthers = !probe.conflict;
    probe.id = FileId{st.st_dev, st.st_ino};
    return probe;
}

// We deny others what we ask: anyone holding a file open with that access conflicts. One look
// through the other processes serves every probe.
void lookAtOthers(std::vector<LockProbe>& probes) {
    std::vector<FileId> ids;
    std::vector<size_t> which;
    for (size_t i = 0; i < probes.size(); ++i) {
        if (probes[i].lookAtOthers) {
            ids.push_back(probes[i].id);
            which.push_back(i);
        }
    }
    const std::vector<int> held = accessHeldByOthers(ids);
    for (size_t k = 0; k < which.size(); ++k) {
        LockProbe& probe = probes[which[k]];
        probe.conflict = (probe.read && (held[k] & 1)) || (probe.write && (held[k] & 2));
    }
}

} // namespace

bool IsFileLocked(const QString& path, const QString& mode) {
    return silentOr(false, [&] {
        std::vector<LockProbe> probes{probeOwnAccess(path, mode)};
        lookAtOthers(probes);
        return probes.front().conflict;
    });
}

bool AnyFileLocked(const QStringList& paths) {
    std::vector<LockProbe> probes;
    for (const QString& path : paths) {
        // A probe that fails counts as not locked, as IsFileLocked answers it.
        silentOr(false, [&] {
            probes.push_back(probeOwnAccess(path, QString()));
            return true;
        });
    }
    silentOr(false, [&] {
        lookAtOthers(probes);
        return true;
    });
    return std::any_of(probes.begin(), probes.end(),
                       [](const LockProbe& probe) { return probe.conflict; });
}

void startWriteBack(int fd, qint64 offset, qint64 length) {
#if defined(__linux__)
    ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)length;
#endif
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
