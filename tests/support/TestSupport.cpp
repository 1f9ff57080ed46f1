/*
 * Test helpers for fixture and file access, capturing message boxes, moving the current directory,
 * building a temporary BBS tree and holding a file from another process. TempBbs is built from the
 * others in a fixed order: sub-folders, then SYSPATHS.CFG, then the directory change, then
 * LoadSysPaths. RecordedBoxes, ScopedCurrentDir and TempBbs change process-wide state (the box
 * handler, current directory, run state, SysPaths) and put it back in their destructors.
 * FileHolder forks a child that opens and locks the file, and reports success through a pipe
 * before its constructor returns.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bbs/SysPaths.h"
#include "common/RunState.h"

namespace zeft::test {

QString fixturePath(const QString& relative) {
    return QStringLiteral(ZEFT_FIXTURES_DIR "/") + relative;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file; readWritten relies
    // on this for a missing database.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray readFixture(const QString& relative) {
    return readFile(fixturePath(relative));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // ASSERT in a void helper returns only from this helper on failure, so the calling test
    // carries on; Truncate keeps an older, longer file from leaving a tail.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

RecordedBoxes::RecordedBoxes() {
    // The old handler is kept for the destructor; boxes are appended in call order, and nested
    // recorders restore in reverse order.
    m_previous =
        setMessageBoxHandler([this](const QString& text, const QString& caption, MessageIcon icon) {
            m_boxes.append(Box{text, caption, icon});
        });
}

RecordedBoxes::~RecordedBoxes() {
    setMessageBoxHandler(m_previous);
}

QStringList RecordedBoxes::texts() const {
    QStringList out;
    for (const Box& box : m_boxes)
        out.append(box.text);
    return out;
}

ScopedCurrentDir::ScopedCurrentDir(const QString& path) : m_previous(QDir::currentPath()) {
    QDir::setCurrent(path);
}

ScopedCurrentDir::~ScopedCurrentDir() {
    QDir::setCurrent(m_previous);
}

QByteArray TempBbs::sysPathsImage(const QStringList& fields) {
    QByteArray image;
    for (int i = 0; i < kSysPathsFieldCount; ++i) {
        // Fields past the list are blank and longer ones are cut, so the image is always
        // kSysPathsFieldCount times kSysPathsFieldWidth bytes; "ab" at width 40 becomes "ab" and
        // 38 spaces.
        QByteArray field = i < fields.size() ? fields.at(i).toLatin1() : QByteArray();
        field = field.left(kSysPathsFieldWidth);
        field.append(QByteArray(kSysPathsFieldWidth - field.size(), ' '));
        image.append(field);
    }
    return image;
}

TempBbs::TempBbs() {
    // Reset first so run state left by an earlier test cannot leak in.
    resetRunState();
    runState().isBusy = false;
    runState().isQuiet = true;
    QDir root(m_dir.path());
    for (const char* sub : {"CONFIG", "DATA", "TEMP", "MSGS"})
        root.mkpath(QString::fromLatin1(sub));
    // Field 0 is CONFIG, 2 DATA, 6 TEMP and 7 MSGS, all absolute so they still hold after the
    // directory change.
    writeFile(m_dir.filePath(QStringLiteral("SYSPATHS.CFG")),
              sysPathsImage({configDir(), QString(), dataDir(), QString(), QString(), QString(),
                             tempDir(), databaseDir()}));
    // m_dir is destroyed after the destructor body, so deleting this first moves out of the tree
    // before it is removed.
    m_cwd = new ScopedCurrentDir(m_dir.path());
    EXPECT_TRUE(LoadSysPaths());
}

TempBbs::~TempBbs() {
    delete m_cwd;
    SysPaths() = SysPathsRecord{};
    resetRunState();
}

QStringList TempBbs::errorLogLines() const {
    const QByteArray bytes = readFile(errorLogPath());
    // "A\r\nB\r\n" splits to A, B and an empty last element, which is dropped; a missing log gives
    // one empty element and so an empty list.
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

FileHolder::FileHolder(const QString& path, Kind kind) {
    const QByteArray name = QFile::encodeName(path);
    int ready[2];
    // The pipe carries one status byte from the child; on failure m_pid stays -1 and ok() is
    // false.
    if (::pipe(ready) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child uses only plain system calls, then waits to be killed.
        ::close(ready[0]);
        int flags = O_RDWR;
        // fcntl write locks need a descriptor open for writing, so only the read kinds open
        // read-only.
        if (kind == Kind::OpenRead || kind == Kind::FcntlRead || kind == Kind::FlockShared)
            flags = O_RDONLY;
        else if (kind == Kind::OpenWrite)
            flags = O_WRONLY;
        const int fd = ::open(name.constData(), flags);
        bool ok = fd >= 0;
        if (ok && (kind == Kind::FcntlRead || kind == Kind::FcntlWrite || kind == Kind::OfdWrite)) {
            // Zeroed start and length cover the whole file; F_SETLK and F_OFD_SETLK fail at once
            // instead of waiting.
            struct flock lock {};
            lock.l_type = kind == Kind::FcntlRead ? F_RDLCK : F_WRLCK;
            lock.l_whence = SEEK_SET;
            ok = ::fcntl(fd, kind == Kind::OfdWrite ? F_OFD_SETLK : F_SETLK, &lock) == 0;
        }
        if (ok && (kind == Kind::FlockShared || kind == Kind::FlockExclusive))
            ok = ::flock(fd, kind == Kind::FlockShared ? LOCK_SH : LOCK_EX) == 0;
        const char status = ok ? '1' : '0';
        (void)!::write(ready[1], &status, 1);
        // The child stays here so it never returns into the test's code.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char status = '0';
    // Only a '1' keeps the child; a failed fork leaves m_pid at -1, and a child that could not
    // open or lock is killed and reaped.
    if (pid > 0 && ::read(ready[0], &status, 1) == 1 && status == '1')
        m_pid = pid;
    else if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(ready[0]);
}

FileHolder::~FileHolder() {
    // Reaping after SIGKILL leaves no zombie, and the child's exit releases its descriptor and
    // locks.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

} // namespace zeft::test
