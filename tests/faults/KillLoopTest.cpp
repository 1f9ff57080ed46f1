// The real program, `zeft /QUIET`, updating feeds served on loopback, killed with SIGKILL at
// random moments, again and again. After every kill each database is the complete old one or the
// complete new one; a kill between the two renames of a database leaves a state that the next
// update makes whole; the message counter never goes back.
//
// The delays come from a seeded generator; the seed is printed, and ZEFT_FAULT_SEED=<n> repeats
// a run. ZEFT_FAULT_KILLS=<n> asks for another number of kills than 100.

#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <signal.h>
#include <thread>

#include <gtest/gtest.h>

#include "FaultTestSupport.h"
#include "support/HttpServer.h"

namespace zeft {
namespace {

using namespace zeft::test;

// Four databases, each served on its own path named after it, so a kill can fall between the
// rebuilds of two of them.
const QStringList kLoopDatabases = {QStringLiteral("NEWS"), QStringLiteral("SPORT"),
                                    QStringLiteral("WEATHER"), QStringLiteral("TECH")};

class KillLoopTest : public ::testing::Test {
protected:
    // ZEFT.DAT lists one "url,NAME" entry per database, joined by ';', pointing zeft at the
    // loopback server.
    void SetUp() override {
        QStringList entries;
        for (const QString& database : kLoopDatabases)
            entries.append(server.url(QLatin1Char('/') + database) + QLatin1Char(',') + database);
        writeFile(
            bbs.configDir() + QStringLiteral("/ZEFT.DAT"),
            (QStringLiteral("feeds=") + entries.join(QLatin1Char(';')) + QStringLiteral("\r\n"))
                .toLatin1());
    }

    // Replaces the answer on each path, so the next run of zeft fetches this generation for every
    // database.
    void serveGeneration(int generation) {
        for (const QString& database : kLoopDatabases) {
            HttpAnswer answer;
            answer.body = faultRss(database, generation);
            answer.headers = {{"Content-Type", "application/rss+xml; charset=utf-8"}};
            server.serve((QLatin1Char('/') + database).toLatin1(), answer);
        }
    }

    void startZeft(QProcess& zeft) {
        QProcessEnvironment env = childEnvironment();
        // Each test gives the child its own runtime directory, so runs do not share one.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        zeft.setProcessEnvironment(env);
        zeft.setWorkingDirectory(bbs.root());
        // The child's standard error goes straight to the test's output.
        zeft.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        zeft.start(QStringLiteral(ZEFT_EXECUTABLE), {QStringLiteral("/QUIET")});
    }

    // A whole update of `generation`, not disturbed: afterwards every database holds it.
    void runToTheEnd(int generation, const std::string& why) {
        serveGeneration(generation);
        QProcess zeft;
        startZeft(zeft);
        ASSERT_TRUE(zeft.waitForFinished(60000)) << why << ": zeft did not end";
        ASSERT_EQ(zeft.exitStatus(), QProcess::NormalExit) << why;
        EXPECT_EQ(zeft.exitCode(), 0) << why << ": a feed was not rebuilt";
        for (const QString& database : kLoopDatabases) {
            const DatabaseOnDisk found = lookAtDatabase(bbs.databaseDir(), database);
            ASSERT_EQ(found.state, DatabaseOnDisk::State::Whole)
                << why << ": " << database.toStdString() << " " << describe(found).toStdString();
            ASSERT_EQ(found.subjects, faultSubjects(database, generation))
                << why << ": " << database.toStdString();
            // A database's held generation is updated only after its contents have been checked.
            held[database] = generation;
        }
    }

    FaultBbs bbs;
    QTemporaryDir runtimeDir;
    HttpServer server;
    QMap<QString, int> held; // the generation each database holds
};

// An unset or empty variable gives the fallback; atoi turns text that is not a number into 0.
int fromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

TEST_F(KillLoopTest, EveryDatabaseIsTheOldOrTheNewOneAfterEachKill) {
    const int wantedKills = fromEnvironment("ZEFT_FAULT_KILLS", 100);
    // The random seed is masked to 31 bits, so it passes through an int and can be given back
    // through ZEFT_FAULT_SEED.
    const unsigned seed =
        unsigned(fromEnvironment("ZEFT_FAULT_SEED", int(std::random_device{}() & 0x7FFFFFFF)));
    std::cout << "kill loop seed " << seed << " (ZEFT_FAULT_SEED=" << seed << " repeats it)\n";
    std::mt19937 random(seed);

    // The first update creates the databases and shows how long a whole update takes here; the
    // kills fall anywhere in that time, a little beyond it too.
    int generation = 1;
    QElapsedTimer timer;
    timer.start();
    runToTheEnd(generation, "first update");
    if (HasFatalFailure())
        return;
    // At least 1000 us. With a first update of 50 ms, delays run from 0 to 60000 us, 20% past the
    // end of a whole update.
    const qint64 wholeUpdateUs = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);
    std::uniform_int_distribution<qint64> delayUs(0, wholeUpdateUs * 6 / 5);

    int kills = 0;
    int killsHalfWay = 0; // some databases already new, others still old
    int betweenRenames = 0;
    qint64 counter = bbs.counter();
    // Updates that end before their kill do not count, so the loop is capped at four times the
    // wanted number of rounds.
    for (int round = 1; kills < wantedKills && round <= wantedKills * 4; ++round) {
        ++generation;
        const std::string where = "seed " + std::to_string(seed) + ", round " +
                                  std::to_string(round) + ", generation " +
                                  std::to_string(generation);
        serveGeneration(generation);
        const qint64 delay = delayUs(random);
        QProcess zeft;
        startZeft(zeft);
        ASSERT_TRUE(zeft.waitForStarted(30000)) << where;
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        // A kill counts only when the signal was delivered and zeft did not end normally; an
        // update that finished first is an undisturbed run.
        const bool killed = ::kill(pid_t(zeft.processId()), SIGKILL) == 0;
        ASSERT_TRUE(zeft.waitForFinished(30000)) << where << ": zeft did not end";
        const bool ranToTheEnd = zeft.exitStatus() == QProcess::NormalExit;
        if (killed && !ranToTheEnd)
            ++kills;

        bool repairNeeded = false;
        for (const QString& database : kLoopDatabases) {
            const DatabaseOnDisk found = lookAtDatabase(bbs.databaseDir(), database);
            const QStringList oldSubjects = faultSubjects(database, held[database]);
            const QStringList newSubjects = faultSubjects(database, generation);
            const std::string shown = where + ", " + database.toStdString() + ", killed after " +
                                      std::to_string(delay) +
                                      " us: " + describe(found).toStdString();
            // A whole database must be either this generation, which becomes the one it holds, or
            // the generation it held before. Between the renames, the new pair must be this
            // generation and the old pair the one it held.
            switch (found.state) {
            case DatabaseOnDisk::State::Whole:
                if (found.subjects == newSubjects) {
                    held[database] = generation;
                } else {
                    EXPECT_EQ(found.subjects, oldSubjects) << shown;
                }
                break;
            case DatabaseOnDisk::State::BetweenRenames:
                EXPECT_EQ(found.subjects, newSubjects) << shown;
                EXPECT_EQ(found.oldSubjects, oldSubjects) << shown;
                repairNeeded = true;
                ++betweenRenames;
                break;
            case DatabaseOnDisk::State::Broken:
                ADD_FAILURE() << shown;
                break;
            }
            // An update that ran to its end must have replaced every database.
            if (ranToTheEnd) {
                EXPECT_EQ(held[database], generation) << shown << ": the update ran to its end";
            }
        }
        // Databases now holding this generation: some but not all of the four, or any database
        // between its renames, means the kill fell half way through the update.
        const auto replaced = std::count(held.cbegin(), held.cend(), generation);
        if (!ranToTheEnd && (repairNeeded || (replaced > 0 && replaced < held.size())))
            ++killsHalfWay;
        // The counter must never go back, even across a kill.
        const qint64 now = bbs.counter();
        EXPECT_GE(now, counter) << where << ": DBSEQ.DAT went back";
        counter = now;
        if (HasFailure())
            return;

        // A database between its renames must be made whole by the next undisturbed update, which
        // fetches a fresh generation.
        if (repairNeeded) {
            runToTheEnd(++generation, where + ", the update after a kill between the renames");
            if (HasFailure())
                return;
            EXPECT_GE(bbs.counter(), counter) << where << ": DBSEQ.DAT went back";
            counter = bbs.counter();
        }
    }
    // Fails when so many updates ended before their kill that the rounds ran out first.
    EXPECT_GE(kills, wantedKills) << "seed " << seed << ": most updates ended before their kill";

    // A last undisturbed update leaves nothing of the killed ones behind.
    runToTheEnd(++generation, "last update");
    // After the last update only each database's .BIN and .DAT may remain, with no .ZEFTNEW or
    // .ZEFTOLD file, and the temporary directory must be empty.
    QStringList expectedFiles;
    for (const QString& database : kLoopDatabases)
        expectedFiles << database + QStringLiteral(".BIN") << database + QStringLiteral(".DAT");
    expectedFiles.sort();
    EXPECT_EQ(filesIn(bbs.databaseDir()), expectedFiles);
    EXPECT_TRUE(filesIn(bbs.tempDir()).isEmpty()) << filesIn(bbs.tempDir()).join(' ').toStdString();
    EXPECT_GE(bbs.counter(), counter);
    std::cout << kills << " kills, " << killsHalfWay << " of them half way through the update, "
              << betweenRenames << " between the two renames of a database\n";
}

} // namespace
} // namespace zeft
