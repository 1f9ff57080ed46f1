// The database rebuild under faults of the disk and of the BBS around it: directories it cannot
// use, a full disk, files the BBS holds, and a death at each step. Afterwards every database is
// the complete old one or the complete new one, and the message counter never goes back.

#include <QDir>
#include <QFile>
#include <QMap>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "FaultTestSupport.h"
#include "bbs/DatabaseRebuild.h"
#include "common/RunState.h"

namespace zeft {
namespace {

using namespace zeft::test;

using Snapshot = QMap<QString, QByteArray>;

// Every file of a directory with its bytes.
Snapshot snapshot(const QString& directory) {
    Snapshot files;
    for (const QString& name : filesIn(directory))
        files.insert(name, readFile(directory + QLatin1Char('/') + name));
    return files;
}

QString text(const QStringList& list) {
    return list.join(QStringLiteral(" | "));
}

// What differs between two snapshots, file by file; empty when nothing does.
std::string changes(const Snapshot& before, const Snapshot& after) {
    QStringList out;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            out.append(it.key() + QStringLiteral(" gone"));
        else if (after.value(it.key()) != it.value())
            out.append(QStringLiteral("%1 changed (%2 bytes, was %3)")
                           .arg(it.key())
                           .arg(after.value(it.key()).size())
                           .arg(it.value().size()));
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            out.append(it.key() + QStringLiteral(" appeared"));
    }
    return text(out).toStdString();
}

// The generations of the databases before, during and after the rebuild under a fault: each
// with messages in both databases, different in number and length.
constexpr int kOld = 4;
constexpr int kNew = 5;
constexpr int kNext = 6;

// The databases hold the old generation, written by a complete rebuild.
void writeOldGeneration(const FaultBbs& bbs) {
    const ChildEnd end = runRebuild(bbs, kOld, kFaultDatabases);
    ASSERT_TRUE(end.finished && !end.crashed && end.exitCode == 0) << end.errors.constData();
    for (const QString& database : kFaultDatabases) {
        const DatabaseOnDisk found = lookAtDatabase(bbs.databaseDir(), database);
        ASSERT_EQ(found.state, DatabaseOnDisk::State::Whole) << describe(found).toStdString();
        ASSERT_EQ(found.subjects, faultSubjects(database, kOld));
    }
}

void expectWhole(const FaultBbs& bbs, const QString& database, int generation,
                 const std::string& row) {
    const DatabaseOnDisk found = lookAtDatabase(bbs.databaseDir(), database);
    EXPECT_EQ(found.state, DatabaseOnDisk::State::Whole)
        << row << ": " << database.toStdString() << " " << describe(found).toStdString();
    EXPECT_EQ(text(found.subjects).toStdString(),
              text(faultSubjects(database, generation)).toStdString())
        << row << ": " << database.toStdString() << " should hold generation " << generation;
}

void expectNoScratchFiles(const FaultBbs& bbs, const std::string& row) {
    if (QFileInfo(bbs.tempDir()).isDir()) {
        EXPECT_TRUE(QDir(bbs.tempDir()).entryList({QStringLiteral("ZEFTTEMP.*")}).isEmpty())
            << row << ": " << text(filesIn(bbs.tempDir())).toStdString();
    }
}

// What a rebuild under a fault finds, to compare with what it leaves.
struct BeforeTheFault {
    explicit BeforeTheFault(const FaultBbs& bbs)
        : files(snapshot(bbs.databaseDir())), counter(bbs.counter()),
          logLines(bbs.errorLogLines().size()) {}

    QStringList newLogLines(const FaultBbs& bbs) const { return bbs.errorLogLines().mid(logLines); }

    // The old database stays byte for byte, with no temporary beside it and no scratch file
    // left; the counter has not gone back; a reported failure wrote one log line, a quiet
    // give-up none.
    void expectOldDatabaseKept(const FaultBbs& bbs, const std::string& row, bool reported) const {
        EXPECT_EQ(changes(files, snapshot(bbs.databaseDir())), "") << row;
        expectWhole(bbs, QStringLiteral("NEWS"), kOld, row);
        expectNoScratchFiles(bbs, row);
        EXPECT_GE(bbs.counter(), counter) << row;
        const QStringList lines = newLogLines(bbs);
        if (!reported) {
            EXPECT_TRUE(lines.isEmpty()) << row << ": " << text(lines).toStdString();
            return;
        }
        EXPECT_EQ(lines.size(), 1) << row << ": " << text(lines).toStdString();
        EXPECT_TRUE(lines.value(0).contains(QStringLiteral("  modZEFT AddToDatabase - ")))
            << row << ": " << lines.value(0).toStdString();
    }

    Snapshot files;
    qint64 counter;
    qsizetype logLines;
};

// Directories the rebuild cannot use. Root ignores permission bits, so the rebuild runs as an
// unprivileged user when the test runs as root.
TEST(RebuildFaultsTest, DirectoriesItCannotUseLeaveTheOldDatabase) {
    struct Row {
        const char* name;
        std::function<void(const FaultBbs&)> spoil;
        bool reported; // false: the rebuild gives up quietly, as for a file the BBS holds
    };
    const auto readOnlyFiles = [](const FaultBbs& bbs) {
        for (const QString& name : filesIn(bbs.databaseDir()))
            ASSERT_TRUE(setMode(bbs.msgs(name), 0444));
    };
    const Row rows[] = {
        {"scratch directory missing",
         [](const FaultBbs& bbs) { ASSERT_TRUE(QDir(bbs.tempDir()).removeRecursively()); }, true},
        {"scratch directory is a file",
         [](const FaultBbs& bbs) {
             ASSERT_TRUE(QDir(bbs.tempDir()).removeRecursively());
             writeFile(bbs.tempDir(), "not a directory");
         },
         true},
        {"scratch directory read-only",
         [](const FaultBbs& bbs) { ASSERT_TRUE(setMode(bbs.tempDir(), 0555)); }, true},
        {"database directory read-only",
         [](const FaultBbs& bbs) { ASSERT_TRUE(setMode(bbs.databaseDir(), 0555)); }, true},
        {"database directory and files read-only",
         [&](const FaultBbs& bbs) {
             readOnlyFiles(bbs);
             ASSERT_TRUE(setMode(bbs.databaseDir(), 0555));
         },
         false},
    };
    for (const Row& row : rows) {
        FaultBbs bbs;
        ASSERT_NO_FATAL_FAILURE(writeOldGeneration(bbs));
        const BeforeTheFault before(bbs);
        row.spoil(bbs);
        QStringList options;
        if (runningAsRoot()) {
            ASSERT_TRUE(giveTree(bbs.root(), kUnprivilegedId)) << row.name;
            options << QStringLiteral("--user=%1").arg(kUnprivilegedId);
        }

        const ChildEnd end = runRebuild(bbs, kNew, {QStringLiteral("NEWS")}, options);

        ASSERT_TRUE(end.finished && !end.crashed) << row.name << end.errors.constData();
        ASSERT_NE(end.exitCode, kRebuildSetupFailed)
            << row.name << ": the child could not start its rebuild "
            << "(the unprivileged user must reach the temporary directory): "
            << end.errors.constData();
        EXPECT_EQ(end.exitCode, 1) << row.name << ": the database must not count as rebuilt";
        before.expectOldDatabaseKept(bbs, row.name, row.reported);
        if (!row.reported) {
            EXPECT_EQ(bbs.listedTitle(QStringLiteral("NEWS")), faultChannelTitle("NEWS", kOld))
                << row.name << ": nothing is touched when a database file cannot be written";
        }
        // Hand everything back, so that the temporary BBS can be removed.
        for (const QString& dir : {bbs.tempDir(), bbs.databaseDir()})
            setMode(dir, 0755);
    }
}

// The disk fills up while the scratch files are written: the child may not let any file grow
// beyond a limit, at places that cut a header, a text, or the last byte of either file.
TEST(RebuildFaultsTest, AFullDiskWhileTheScratchFilesAreWrittenLeavesTheOldDatabase) {
    // Its texts outgrow its headers, so that the .BIN is the last file to fill.
    const int generation = kNew;
    qint64 datSize = 0;
    qint64 binSize = 0;
    {
        FaultBbs reference;
        ASSERT_EQ(runRebuild(reference, generation, {QStringLiteral("NEWS")}).exitCode, 0);
        datSize = QFileInfo(reference.msgs("NEWS.DAT")).size();
        binSize = QFileInfo(reference.msgs("NEWS.BIN")).size();
    }
    ASSERT_GE(datSize, 2 * kHeaderSize) << "the generation must give two messages or more";
    ASSERT_GT(binSize, datSize + 64) << "the generation's texts must outgrow its headers";

    struct Row {
        const char* name;
        qint64 limit;
        bool fits;
    };
    const Row rows[] = {
        {"inside the second header", kHeaderSize + 100, false},
        {"one byte short of the last header", datSize - 1, false},
        {"inside the last text", binSize - 40, false},
        {"one byte short of the last text", binSize - 1, false},
        {"room for exactly everything", binSize, true},
    };
    for (const Row& row : rows) {
        FaultBbs bbs;
        ASSERT_NO_FATAL_FAILURE(writeOldGeneration(bbs));
        const BeforeTheFault before(bbs);

        const ChildEnd end = runRebuild(bbs, generation, {QStringLiteral("NEWS")},
                                        {QStringLiteral("--fsize=%1").arg(row.limit)});

        ASSERT_TRUE(end.finished && !end.crashed) << row.name << end.errors.constData();
        if (!row.fits) {
            EXPECT_EQ(end.exitCode, 1) << row.name << ": a cut scratch file was put in place";
            before.expectOldDatabaseKept(bbs, row.name, true);
            continue;
        }
        EXPECT_EQ(end.exitCode, 0) << row.name;
        expectWhole(bbs, QStringLiteral("NEWS"), generation, row.name);
        expectNoScratchFiles(bbs, row.name);
        EXPECT_TRUE(before.newLogLines(bbs).isEmpty()) << row.name;
    }
}

// The BBS holds one of the files, from before the rebuild or from the moment between its two
// lock tests. A database file held means the rebuild gives up quietly and the old database
// stays; a held .QSC keeps its read pointers; a locked message counter gives number 0.
class HeldFileTest : public ::testing::Test {
protected:
    void TearDown() override { setRebuildProbe({}); }
};

TEST_F(HeldFileTest, TheBbsHoldingAFileBeforeOrDuringTheBuild) {
    enum class When { Before, BetweenLockTests, AfterLockTests };
    enum class Outcome { Kept, Replaced, ReplacedNumberedZero };
    using Kind = FileHolder::Kind;
    struct Row {
        const char* name;
        const char* file; // relative to the BBS main directory
        Kind kind;
        When when;
        Outcome outcome;
    };
    const Row rows[] = {
        {".DAT open for reading", "MSGS/NEWS.DAT", Kind::OpenRead, When::Before, Outcome::Kept},
        {".DAT under a shared lock", "MSGS/NEWS.DAT", Kind::FcntlRead, When::Before, Outcome::Kept},
        {".BIN open for writing", "MSGS/NEWS.BIN", Kind::OpenWrite, When::Before, Outcome::Kept},
        {".BIN under an OFD lock", "MSGS/NEWS.BIN", Kind::OfdWrite, When::Before, Outcome::Kept},
        {"DATABASE.CFG under flock", "CONFIG/DATABASE.CFG", Kind::FlockShared, When::Before,
         Outcome::Kept},
        {".QSC locked", "MSGS/NEWS.QSC", Kind::FcntlWrite, When::Before, Outcome::Replaced},
        {"DBSEQ.DAT locked", "DATA/DBSEQ.DAT", Kind::FcntlWrite, When::Before,
         Outcome::ReplacedNumberedZero},
        {"DBSEQ.DAT open without a lock", "DATA/DBSEQ.DAT", Kind::OpenReadWrite, When::Before,
         Outcome::Replaced},
        {".DAT opened during the build", "MSGS/NEWS.DAT", Kind::OpenReadWrite,
         When::BetweenLockTests, Outcome::Kept},
        {".BIN locked during the build", "MSGS/NEWS.BIN", Kind::FlockExclusive,
         When::BetweenLockTests, Outcome::Kept},
        {"DATABASE.CFG locked during the build", "CONFIG/DATABASE.CFG", Kind::FcntlWrite,
         When::BetweenLockTests, Outcome::Kept},
        {".QSC opened during the build", "MSGS/NEWS.QSC", Kind::OpenRead, When::BetweenLockTests,
         Outcome::Replaced},
        // Past the second test nothing more is asked: the renames replace the files under the
        // BBS, which keeps reading the old ones it holds.
        {".DAT locked after the second test", "MSGS/NEWS.DAT", Kind::FcntlWrite,
         When::AfterLockTests, Outcome::Replaced},
    };
    const QByteArray pointers = le32(0) + le32(5) + le32(40000);
    const QByteArray resetPointers = le32(0) + le32(0) + le32(40000);
    for (const Row& row : rows) {
        FaultBbs bbs;
        runState().isQuiet = false; // a report would show as a box
        ASSERT_TRUE(AddToDatabase("NEWS", faultTable("NEWS", kOld))) << row.name;
        writeFile(bbs.msgs("NEWS.QSC"), pointers);
        const Snapshot before = snapshot(bbs.databaseDir());
        const qint64 counterBefore = bbs.counter();
        const QString path = bbs.root() + QLatin1Char('/') + QString::fromLatin1(row.file);
        RecordedBoxes boxes;

        std::unique_ptr<FileHolder> holder;
        if (row.when == When::Before)
            holder = std::make_unique<FileHolder>(path, row.kind);
        setRebuildProbe([&](RebuildPoint point) {
            if ((point == RebuildPoint::ScratchWritten && row.when == When::BetweenLockTests) ||
                (point == RebuildPoint::RenameDat && row.when == When::AfterLockTests))
                holder = std::make_unique<FileHolder>(path, row.kind);
        });
        const bool replaced = AddToDatabase("NEWS", faultTable("NEWS", kNew));
        setRebuildProbe({});
        ASSERT_TRUE(holder && holder->ok()) << row.name << ": the file was never held";

        EXPECT_TRUE(boxes.texts().isEmpty())
            << row.name << ": " << text(boxes.texts()).toStdString();
        expectNoScratchFiles(bbs, row.name);
        EXPECT_GE(bbs.counter(), counterBefore) << row.name;
        if (row.outcome == Outcome::Kept) {
            EXPECT_FALSE(replaced) << row.name;
            EXPECT_EQ(changes(before, snapshot(bbs.databaseDir())), "") << row.name;
            EXPECT_TRUE(bbs.errorLogLines().isEmpty()) << row.name;
            EXPECT_EQ(bbs.listedTitle("NEWS"), row.when == When::Before
                                                   ? faultChannelTitle("NEWS", kOld)
                                                   : faultChannelTitle("NEWS", kNew))
                << row.name;
            continue;
        }
        EXPECT_TRUE(replaced) << row.name;
        expectWhole(bbs, QStringLiteral("NEWS"), kNew, row.name);
        EXPECT_EQ(filesIn(bbs.databaseDir()), QStringList({"NEWS.BIN", "NEWS.DAT", "NEWS.QSC"}))
            << row.name;
        const bool qscHeld = QString::fromLatin1(row.file).endsWith(".QSC");
        EXPECT_EQ(readFile(bbs.msgs("NEWS.QSC")), qscHeld ? pointers : resetPointers) << row.name;
        const QList<WrittenMessage> written = readWritten(bbs.databaseDir(), "NEWS");
        if (row.outcome == Outcome::ReplacedNumberedZero) {
            for (qsizetype i = 0; i < written.size(); ++i)
                EXPECT_EQ(written.at(i).seqNum, 0) << row.name << " message " << i + 1;
            EXPECT_EQ(bbs.counter(), counterBefore) << row.name;
            EXPECT_FALSE(bbs.errorLogLines().isEmpty()) << row.name;
            for (const QString& line : bbs.errorLogLines())
                EXPECT_TRUE(line.contains("  modBRKW GetSeqNum - "))
                    << row.name << ": " << line.toStdString();
        } else {
            EXPECT_TRUE(bbs.errorLogLines().isEmpty()) << row.name;
            for (qsizetype i = 0; i < written.size(); ++i)
                EXPECT_GT(written.at(i).seqNum, counterBefore) << row.name << " message " << i + 1;
        }
    }
}

// The rebuild dies (SIGKILL) at each of its steps. The old database stays whole, except for a
// death between the two renames, which the next rebuild must make whole; every temporary is
// gone after that next rebuild.
TEST(RebuildFaultsTest, KilledAtEachStepTheNextRebuildFindsAWholeDatabase) {
    struct Row {
        const char* step;
        bool betweenRenames;
    };
    const Row rows[] = {
        {"ScratchWritten", false}, {"CopyDat", false},  {"CopyBin", false},
        {"RenameDat", false},      {"RenameBin", true},
    };
    for (const Row& row : rows) {
        FaultBbs bbs;
        ASSERT_NO_FATAL_FAILURE(writeOldGeneration(bbs));
        const qint64 counterBefore = bbs.counter();

        const ChildEnd killed =
            runRebuild(bbs, kNew, kFaultDatabases, {QStringLiteral("--die-at=%1").arg(row.step)});
        ASSERT_TRUE(killed.finished && killed.crashed) << row.step << ": the child did not die";

        // The first database died in the middle, the second was not reached.
        const DatabaseOnDisk news = lookAtDatabase(bbs.databaseDir(), "NEWS");
        if (row.betweenRenames) {
            EXPECT_EQ(news.state, DatabaseOnDisk::State::BetweenRenames)
                << row.step << ": " << describe(news).toStdString();
            EXPECT_EQ(news.subjects, faultSubjects("NEWS", kNew)) << row.step;
            EXPECT_EQ(news.oldSubjects, faultSubjects("NEWS", kOld)) << row.step;
        } else {
            expectWhole(bbs, QStringLiteral("NEWS"), kOld, row.step);
        }
        expectWhole(bbs, QStringLiteral("SPORT"), kOld, row.step);
        EXPECT_GE(bbs.counter(), counterBefore) << row.step;

        const qint64 counterAfterKill = bbs.counter();
        const ChildEnd next = runRebuild(bbs, kNext, kFaultDatabases);
        ASSERT_TRUE(next.finished && !next.crashed) << row.step << next.errors.constData();
        EXPECT_EQ(next.exitCode, 0) << row.step;
        for (const QString& database : kFaultDatabases)
            expectWhole(bbs, database, kNext, row.step);
        EXPECT_EQ(filesIn(bbs.databaseDir()),
                  QStringList({"NEWS.BIN", "NEWS.DAT", "SPORT.BIN", "SPORT.DAT"}))
            << row.step;
        EXPECT_TRUE(filesIn(bbs.tempDir()).isEmpty()) << row.step;
        EXPECT_GE(bbs.counter(), counterAfterKill) << row.step;
        EXPECT_TRUE(bbs.errorLogLines().isEmpty()) << row.step;
    }
}

// A death between the two renames leaves the new .DAT beside the old .BIN. The next rebuild of
// the database must not make that state last: whether it then dies, gives up or fails, the
// database is whole afterwards (the old one, which it has not yet replaced).
TEST(RebuildFaultsTest, TheRebuildAfterADeathBetweenTheRenamesLeavesAWholeDatabaseHowEverItEnds) {
    struct Row {
        const char* name;
        std::function<void(const FaultBbs&)> nextRun;
    };
    const auto dieAt = [](const char* step) {
        return [step](const FaultBbs& bbs) {
            const ChildEnd end = runRebuild(bbs, kNext, {QStringLiteral("NEWS")},
                                            {QStringLiteral("--die-at=%1").arg(step)});
            ASSERT_TRUE(end.finished && end.crashed) << step << ": the child did not die";
        };
    };
    const Row rows[] = {
        {"dies with the scratch files written", dieAt("ScratchWritten")},
        {"dies copying the new .BIN", dieAt("CopyBin")},
        {"gives up: the BBS locks the .DAT during the build",
         [](const FaultBbs& bbs) {
             std::unique_ptr<FileHolder> holder;
             setRebuildProbe([&](RebuildPoint point) {
                 if (point == RebuildPoint::ScratchWritten)
                     holder = std::make_unique<FileHolder>(bbs.msgs("NEWS.DAT"),
                                                           FileHolder::Kind::FcntlWrite);
             });
             EXPECT_FALSE(AddToDatabase("NEWS", faultTable("NEWS", kNext)));
             setRebuildProbe({});
             ASSERT_TRUE(holder && holder->ok());
         }},
        {"fails: the disk is full",
         [](const FaultBbs& bbs) {
             const ChildEnd end =
                 runRebuild(bbs, kNext, {QStringLiteral("NEWS")}, {QStringLiteral("--fsize=700")});
             ASSERT_TRUE(end.finished && !end.crashed && end.exitCode == 1);
         }},
    };
    for (const Row& row : rows) {
        FaultBbs bbs;
        ASSERT_NO_FATAL_FAILURE(writeOldGeneration(bbs));
        const ChildEnd killed =
            runRebuild(bbs, kNew, {QStringLiteral("NEWS")}, {QStringLiteral("--die-at=RenameBin")});
        ASSERT_TRUE(killed.finished && killed.crashed) << row.name;
        ASSERT_EQ(lookAtDatabase(bbs.databaseDir(), "NEWS").state,
                  DatabaseOnDisk::State::BetweenRenames)
            << row.name;

        row.nextRun(bbs);

        expectWhole(bbs, QStringLiteral("NEWS"), kOld, row.name);
    }
}

} // namespace
} // namespace zeft
