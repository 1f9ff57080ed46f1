#pragma once

#include <QString>

namespace zeft {

// The lock file of the BBS main directory. It belongs to the BBS, not to a user or a session:
// every update, from the window or from a scheduler, by any user or from any machine that shares
// the BBS's files, holds it, so that no two updates ever rebuild the same BBS at once.
inline constexpr auto kBbsLockName = "ZEFT.LCK";

// One hold on the BBS's lock: an advisory lock on kBbsLockName that the operating system
// releases when the process ends, however it ends. The file is never deleted: removing it while
// another process waits on it would let two updates in at once.
class BbsUpdateLock {
public:
    enum class Result { Acquired, Busy };

    BbsUpdateLock() = default;
    ~BbsUpdateLock();
    BbsUpdateLock(const BbsUpdateLock&) = delete;
    BbsUpdateLock& operator=(const BbsUpdateLock&) = delete;

    // Takes the lock of the BBS in `directory`, waiting up to `waitMs` while another process
    // holds it. Throws ZeftError when the lock file cannot be opened or created (a symbolic link
    // in its place is refused).
    Result acquire(const QString& directory, int waitMs);
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace zeft
