#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

#include "common/Failure.h"

namespace zeft::test {

// A file of tests/fixtures.
QString fixturePath(const QString& relative);
QByteArray readFixture(const QString& relative);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// Records every message box instead of showing it, for as long as it lives.
class RecordedBoxes {
public:
    struct Box {
        QString text;
        QString caption;
        MessageIcon icon;
    };
    RecordedBoxes();
    ~RecordedBoxes();
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;

    const QList<Box>& boxes() const { return m_boxes; }
    QStringList texts() const;

private:
    QList<Box> m_boxes;
    MessageBoxHandler m_previous;
};

// Changes the current directory for as long as it lives.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const QString& path);
    ~ScopedCurrentDir();
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    QString m_previous;
};

// A temporary BBS main directory: SYSPATHS.CFG pointing at the sub-folders CONFIG, DATA, TEMP and
// MSGS (absolute paths), the current directory moved there and SysPaths loaded. The run state is
// reset to its start values with isBusy false and isQuiet true, so no test shows a box unless it
// asks for one.
class TempBbs {
public:
    TempBbs();
    ~TempBbs();
    TempBbs(const TempBbs&) = delete;
    TempBbs& operator=(const TempBbs&) = delete;

    QString root() const { return m_dir.path(); }
    QString configDir() const { return root() + QStringLiteral("/CONFIG"); }
    QString dataDir() const { return root() + QStringLiteral("/DATA"); }
    QString tempDir() const { return root() + QStringLiteral("/TEMP"); }
    QString databaseDir() const { return root() + QStringLiteral("/MSGS"); }
    QString errorLogPath() const { return root() + QStringLiteral("/QX7ERROR.LOG"); }
    // The error log's lines, without their CR LF; empty when there is no log.
    QStringList errorLogLines() const;

    // A SYSPATHS.CFG image: the ten fields given (missing ones blank), each padded to 40.
    static QByteArray sysPathsImage(const QStringList& fields);

private:
    QTemporaryDir m_dir;
    ScopedCurrentDir* m_cwd = nullptr;
};

// Another program holding a file: a child process that opens `path` and keeps it (with the lock
// asked for) until this object dies.
class FileHolder {
public:
    enum class Kind {
        OpenRead,      // open for reading, no lock
        OpenWrite,     // open for writing, no lock
        OpenReadWrite, // open for reading and writing, no lock
        FcntlRead,     // classic fcntl shared lock over the whole file
        FcntlWrite,    // classic fcntl exclusive lock
        OfdWrite,      // open-file-description exclusive lock
        FlockShared,   // flock LOCK_SH
        FlockExclusive // flock LOCK_EX
    };
    FileHolder(const QString& path, Kind kind);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool ok() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

} // namespace zeft::test
