/*
 * Builds the fixture and the process helpers of the fault tests. FaultBbs writes into a temporary
 * BBS a DATABASE.CFG listing every fault database, a message counter and a network id. runChild
 * and runRebuild run a helper program with a pared-down environment and a time limit, and report
 * how it ended. giveTree and setMode change ownership and permission bits for tests that need them
 * to hold.
 */
#include "FaultTestSupport.h"

#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zeft::test {

FaultBbs::FaultBbs() {
    QByteArray cfg;
    // Every database is listed with the title "Before", so listedTitle returns "Before" until a
    // run rewrites that record.
    for (const QString& database : kFaultDatabases)
        cfg += databaseCfgRecord(database, QStringLiteral("Before"));
    writeFile(cfgPath(), cfg);
    // The counter starts at 1000, in the form seqCounter reads back.
    writeFile(seqPath(), le32(1000));
    writeFile(dataDir() + QStringLiteral("/NET.1"), "systemid=7\r\n");
}

QString FaultBbs::listedTitle(const QString& database) const {
    for (const ListedDatabase& listed : listedDatabases(readFile(cfgPath()))) {
        if (unpadded(listed.fileName) == database)
            return unpadded(listed.title);
    }
    // No record carries this file name.
    return QStringLiteral("(no record)");
}

QProcessEnvironment childEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without the display and proxy variables, a child can reach no display, and its requests to
    // the loopback server go out without a proxy.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "https_proxy",
                             "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

ChildEnd runChild(const QString& program, const QStringList& arguments) {
    QProcess child;
    child.setProcessEnvironment(childEnvironment());
    child.start(program, arguments);
    ChildEnd end;
    // After 60 s the child is killed and given 10 s more to end; `finished` stays false and
    // `exitCode` stays -1, and only its standard error is kept.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(10000);
        end.errors = child.readAllStandardError();
        return end;
    }
    end.finished = true;
    // A child ended by a signal counts as crashed, and its exit code is not meaningful then.
    end.crashed = child.exitStatus() == QProcess::CrashExit;
    end.exitCode = child.exitCode();
    end.errors = child.readAllStandardError();
    return end;
}

ChildEnd runRebuild(const FaultBbs& bbs, int generation, const QStringList& databases,
                    const QStringList& options) {
    return runChild(QStringLiteral(FAULT_REBUILD_EXECUTABLE),
                    QStringList({bbs.root(), QString::number(generation)}) + options + databases);
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

bool giveTree(const QString& root, unsigned uid) {
    // lchown changes a symbolic link itself rather than its target. `ok` is combined after each
    // call, so every entry is still handled after a failure.
    bool ok = ::lchown(QFile::encodeName(root).constData(), uid, uid) == 0;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, uid) == 0 && ok;
    return ok;
}

bool setMode(const QString& path, unsigned mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace zeft::test
