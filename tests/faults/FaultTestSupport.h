#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "DiskCheck.h"
#include "FaultData.h"
#include "support/RecordBytes.h"
#include "support/TestSupport.h"
#include "support/WrittenDatabase.h"
#include "update/QtPrinters.h"

namespace zeft::test {

// A temporary BBS with the two databases of the fault tests listed in DATABASE.CFG, a message
// counter and a network id.
class FaultBbs {
public:
    FaultBbs();

    QString root() const { return m_bbs.root(); }
    QString configDir() const { return m_bbs.configDir(); }
    QString dataDir() const { return m_bbs.dataDir(); }
    QString tempDir() const { return m_bbs.tempDir(); }
    QString databaseDir() const { return m_bbs.databaseDir(); }
    QString msgs(const QString& file) const { return databaseDir() + QLatin1Char('/') + file; }
    QString cfgPath() const { return configDir() + QStringLiteral("/DATABASE.CFG"); }
    QString seqPath() const { return dataDir() + QStringLiteral("/DBSEQ.DAT"); }
    qint64 counter() const { return seqCounter(seqPath()); }
    QStringList errorLogLines() const { return m_bbs.errorLogLines(); }
    // The title in the DATABASE.CFG record of `database`.
    QString listedTitle(const QString& database) const;

private:
    TempBbs m_bbs;
};

inline const QStringList kFaultDatabases = {QStringLiteral("NEWS"), QStringLiteral("SPORT")};

// How a child process ended.
struct ChildEnd {
    bool finished = false; // false: it had to be killed after the time limit
    bool crashed = false;  // ended by a signal
    int exitCode = -1;
    QByteArray errors; // its standard error
};
// The environment of every child: no proxy, no display, no leak report at the end.
QProcessEnvironment childEnvironment();
// Runs `program` to its end, at most a minute.
ChildEnd runChild(const QString& program, const QStringList& arguments);

// The status of fault_rebuild when it could not set up its conditions.
inline constexpr int kRebuildSetupFailed = 3;
// The rebuild helper (fault_rebuild) on `bbs` for `generation` and `databases`, with `options`.
ChildEnd runRebuild(const FaultBbs& bbs, int generation, const QStringList& databases,
                    const QStringList& options = {});

// Root ignores permission bits: a test that needs them to hold hands the BBS to this user and has
// the child become it.
inline constexpr unsigned kUnprivilegedId = 65534;
bool runningAsRoot();
// Gives every file and directory under `root` (and itself) to `uid`:`uid`.
bool giveTree(const QString& root, unsigned uid);
bool setMode(const QString& path, unsigned mode);

} // namespace zeft::test
