#include "BbsLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Failure.h"

namespace zeft {

namespace {
constexpr int kPollMs = 100;
} // namespace

BbsUpdateLock::~BbsUpdateLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

BbsUpdateLock::Result BbsUpdateLock::acquire(const QString& directory, int waitMs) {
    if (m_fd >= 0)
        return Result::Acquired;
    const QByteArray path =
        QFile::encodeName(QDir(directory).filePath(QString::fromLatin1(kBbsLockName)));
    // Rights from the umask, as for every other file of the BBS: whoever may write the BBS may
    // take its lock. Another user may have created it without giving us write access; reading
    // is enough to hold an flock lock on a local disk.
    constexpr int kFlags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.constData(), O_RDWR | kFlags, 0666);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | kFlags, 0666);
    if (fd < 0) {
        const int error = errno;
        // O_NOFOLLOW answers a link with "too many levels of symbolic links".
        throw ZeftError(QStringLiteral("Cannot use %1: %2")
                            .arg(QFile::decodeName(path),
                                 error == ELOOP ? QStringLiteral("it is a symbolic link")
                                                : QString::fromLocal8Bit(std::strerror(error))));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ZeftError(QStringLiteral("%1 is not a regular file").arg(QFile::decodeName(path)));
    }
    const QDeadlineTimer deadline(waitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            throwSystemError(error);
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            return Result::Busy;
        }
        QThread::msleep(std::min<qint64>(kPollMs, std::max<qint64>(deadline.remainingTime(), 1)));
    }
    m_fd = fd;
    return Result::Acquired;
}

} // namespace zeft
