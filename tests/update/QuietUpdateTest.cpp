// The real program, run the way a scheduler runs it: `zeft /QUIET` in a BBS main directory, with
// no display, against feeds served on loopback. The results are read from the written files.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "FeedFixtures.h"
#include "QtPrinters.h"
#include "support/HttpServer.h"
#include "support/RecordBytes.h"
#include "support/TestSupport.h"
#include "support/WrittenDatabase.h"

namespace zeft {
namespace {

using test::feedFixture;
using test::HttpAnswer;
using test::HttpServer;
using test::readFile;
using test::writeFile;

// A loopback port on which nothing listens.
quint16 closedPort() {
    // Port 0 lets the system pick a free loopback port; once the probe closes, nothing listens
    // there, so a connection to it is refused instead of answered.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Each test gets a new temporary BBS, runtime directory and loopback HTTP server, all made before
// SetUp runs. The feed list is written per test, so SetUp only sets up what every test shares.
class QuietUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Paths that are never served, such as "/missing", are what the tests use for a feed that
        // cannot be fetched.
        server.serve("/two", feedFixture("rss2_two_items.xml"));
        server.serve("/one", feedFixture("rss2_one_item.xml"));
        server.serve("/untitled", feedFixture("rss2_empty_channel_title.xml"));
        // The four records are written in this order, and the first test reads the titles back in
        // the same order: only the feeds that were rebuilt replace their "Old ..." title.
        writeFile(
            bbs.configDir() + QStringLiteral("/DATABASE.CFG"),
            test::databaseCfgRecord(QStringLiteral("NEWS"), QStringLiteral("Old news")) +
                test::databaseCfgRecord(QStringLiteral("OTHER"), QStringLiteral("Old other")) +
                test::databaseCfgRecord(QStringLiteral("GONE"), QStringLiteral("Old gone")) +
                test::databaseCfgRecord(QStringLiteral("UNTITLED"),
                                        QStringLiteral("Old untitled")));
        // Four raw bytes for the BBS sequence file; the tests only compare message numbers with
        // each other and never read this value.
        writeFile(bbs.dataDir() + QStringLiteral("/DBSEQ.DAT"), QByteArray("\x10\x00\x00\x00", 4));
        // A readable NET.1 with a system id; the damaged-files test swaps it for a FIFO to cover
        // the case where the id cannot be read.
        writeFile(bbs.dataDir() + QStringLiteral("/NET.1"), "systemid=42\r\n");
    }

    // What zeft runs with: no display, no proxy, a runtime directory of its own.
    QProcessEnvironment zeftEnvironment() const {
        // Starting from the whole system environment keeps PATH and the locale. Removing the
        // display variables gives the quiet run no display to use, and removing the proxy
        // variables sends loopback requests straight to the test server.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "https_proxy",
                                 "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            env.remove(QString::fromLatin1(name));
        // A runtime directory per fixture keeps one test's single-instance guard apart from any
        // other zeft on the machine. The concurrent-runs test removes it for one of its two runs.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        // Only has effect in a sanitizer build: leak reports there would change zeft's exit
        // status, which every test compares.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        return env;
    }

    // Runs zeft with `arguments` in the BBS directory; the exit status, or -1 when it did not end.
    int runZeft(const QStringList& arguments) { return runZeft(arguments, zeftEnvironment()); }
    int runZeft(const QStringList& arguments, const QProcessEnvironment& environment) {
        QProcess zeft;
        zeft.setProcessEnvironment(environment);
        zeft.setWorkingDirectory(bbs.root());
        // zeft's errors appear in the test output; standard output is captured by QProcess and
        // never read.
        zeft.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        zeft.start(QStringLiteral(ZEFT_EXECUTABLE), arguments);
        // The server runs in its own thread, so blocking here is fine.
        if (!zeft.waitForFinished(90000)) {
            // Killing the process and waiting for it again reaps it before the QProcess goes out
            // of scope.
            zeft.kill();
            zeft.waitForFinished(5000);
            return -1;
        }
        // A crash returns -1, so it can never match an expected status of 0 or 1.
        return zeft.exitStatus() == QProcess::NormalExit ? zeft.exitCode() : -1;
    }

    // Runs zeft like runZeft and measures it: the exit status (-1 when it did not end) and its
    // peak resident memory in MiB.
    struct Measured {
        int status = -1;
        // Stays 0 when the run was killed or fork failed.
        long peakMiB = 0;
    };
    // Uses fork and wait4 rather than QProcess because wait4 fills an rusage for exactly this
    // child. On Linux ru_maxrss is in KiB, so a peak of 150000 KiB reports as 146 MiB.
    Measured runZeftMeasured(const QStringList& arguments) {
        QProcessEnvironment environment = zeftEnvironment();
        // The sanitizer's quarantine keeps freed memory resident; a release build has none.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("detect_leaks=0:quarantine_size_mb=1"));
        // Everything the child needs is made before the fork: after it, only chdir and execve.
        std::vector<QByteArray> strings;
        // execve does not search PATH, so argv[0] must be the full path of the executable.
        strings.push_back(QByteArrayLiteral(ZEFT_EXECUTABLE));
        for (const QString& argument : arguments)
            strings.push_back(argument.toLocal8Bit());
        // Counts the executable and its arguments, so the loop below can tell argv entries from
        // environment entries.
        const qsizetype argc = std::ssize(strings);
        for (const QString& variable : environment.toStringList())
            strings.push_back(variable.toLocal8Bit());
        std::vector<char*> argv;
        std::vector<char*> envp;
        // All strings are pushed before any pointer is taken, so no reallocation of `strings` can
        // move the bytes the pointers refer to.
        for (qsizetype i = 0; i < std::ssize(strings); ++i)
            (i < argc ? argv : envp).push_back(strings[i].data());
        // execve needs both arrays to end with a null pointer.
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const QByteArray directory = QFile::encodeName(bbs.root());

        Measured measured;
        const pid_t pid = fork();
        // The server runs on another thread, so the child calls nothing between fork and execve
        // but chdir. Because execve takes no working directory, chdir comes first.
        if (pid == 0) {
            if (chdir(directory.constData()) == 0)
                execve(argv[0], argv.data(), envp.data());
            // Reached only if chdir or execve failed. _exit skips the destructors and exit
            // handlers of the copied test process, and 127 makes the failure show as an unexpected
            // status.
            _exit(127);
        }
        // When fork fails, status stays -1 and peakMiB stays 0.
        if (pid < 0)
            return measured;
        int status = 0;
        rusage usage{};
        QElapsedTimer clock;
        clock.start();
        // Polling with WNOHANG every 20 ms, where a blocking wait would not return, lets the
        // 90-second limit apply. wait4 returns 0 while the child still runs.
        while (wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (clock.elapsed() > 90000) {
                // The blocking wait4 after SIGKILL reaps the child. The result then keeps its
                // defaults: status -1 and peak 0.
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &usage);
                return measured;
            }
            QThread::msleep(20);
        }
        // A child ended by a signal reports -1.
        measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        measured.peakMiB = usage.ru_maxrss / 1024;
        return measured;
    }

    void writeFeedList(const QStringList& entries) { test::writeFeedList(bbs, entries); }
    QString databaseFile(const QString& name) const {
        return bbs.databaseDir() + QLatin1Char('/') + name;
    }
    QList<test::WrittenMessage> messages(const QString& name) const {
        return test::readWritten(bbs.databaseDir(), name);
    }

    // Declared before the server, so the server is destroyed first and the temporary directories
    // last.
    test::TempBbs bbs;
    QTemporaryDir runtimeDir;
    HttpServer server;
};

// Six feed-list entries. Three are rebuilt: NEWS twice, by way of "news", and OTHER. Three fail:
// UNREACH to a closed port, GONE to an unserved path, UNTITLED to a channel without a title.
TEST_F(QuietUpdateTest, ImportsEveryReachableFeedAndLeavesTheOthersAlone) {
    // Old contents are written for the three failing databases so that the test can check they
    // come through byte for byte. UNREACH has no DATABASE.CFG record.
    const QByteArray oldDat(3 * test::kHeaderSize, 'D');
    const QByteArray oldBin = "old message texts";
    for (const char* name : {"UNREACH", "GONE", "UNTITLED"}) {
        writeFile(databaseFile(QString::fromLatin1(name) + QStringLiteral(".DAT")), oldDat);
        writeFile(databaseFile(QString::fromLatin1(name) + QStringLiteral(".BIN")), oldBin);
    }
    // The UNREACH entry carries no scheme. The lower-case "news" entry ends up in the NEWS
    // database, which holds /one's "Gamma" afterwards.
    writeFeedList({server.url(QStringLiteral("/two")) + QStringLiteral(",NEWS"),
                   QStringLiteral("127.0.0.1:%1/feed,UNREACH").arg(closedPort()),
                   server.url(QStringLiteral("/missing")) + QStringLiteral(",GONE"),
                   server.url(QStringLiteral("/untitled")) + QStringLiteral(",UNTITLED"),
                   server.url(QStringLiteral("/one")) + QStringLiteral(",news"),
                   server.url(QStringLiteral("/two")) + QStringLiteral(",OTHER")});

    // Three feeds were not rebuilt.
    EXPECT_EQ(runZeft({QStringLiteral("/QUIET")}), 1);

    // NEWS was rebuilt twice and holds the later feed only.
    const auto news = messages(QStringLiteral("NEWS"));
    ASSERT_EQ(news.size(), 1);
    EXPECT_EQ(news.at(0).subject, test::padded("Gamma", 64));
    EXPECT_EQ(news.at(0).databaseName, test::padded("NEWS", 8));
    // The first message's text starts at offset 1 of the .BIN. With a single message, its length
    // equals the size of the whole .BIN file.
    EXPECT_EQ(news.at(0).textOffset, 1);
    EXPECT_EQ(news.at(0).textLength, readFile(databaseFile(QStringLiteral("NEWS.BIN"))).size());
    EXPECT_TRUE(news.at(0).text.startsWith("Feed: Second Feed\r\n")) << news.at(0).text.data();
    EXPECT_TRUE(news.at(0).text.endsWith("ZEFT v1.5.061206\r\n")) << news.at(0).text.data();

    // OTHER came last: the first item of the feed is its last message, and its numbers follow
    // those of NEWS.
    const auto other = messages(QStringLiteral("OTHER"));
    // The feed lists Alpha before Beta, and they are stored reversed.
    EXPECT_EQ(test::subjects(other),
              QStringList({QStringLiteral("Beta"), QStringLiteral("Alpha")}));
    ASSERT_EQ(other.size(), 2);
    // Texts are packed with no gap: the second starts right after the first, at 1 plus the first
    // length.
    EXPECT_EQ(other.at(1).textOffset, 1 + other.at(0).textLength);
    // Sequence numbers go on rising from one database to the next within a single run.
    EXPECT_GT(other.at(0).seqNum, news.at(0).seqNum);
    EXPECT_GT(other.at(1).seqNum, other.at(0).seqNum);

    for (const char* name : {"UNREACH", "GONE", "UNTITLED"}) {
        EXPECT_EQ(readFile(databaseFile(QString::fromLatin1(name) + QStringLiteral(".DAT"))),
                  oldDat)
            << name;
        EXPECT_EQ(readFile(databaseFile(QString::fromLatin1(name) + QStringLiteral(".BIN"))),
                  oldBin)
            << name;
    }
    // The titles keep the record order of SetUp. NEWS takes /one's channel title, OTHER takes
    // /two's, and the two failed databases that have records keep their old titles.
    EXPECT_EQ(test::databaseTitles(readFile(bbs.configDir() + QStringLiteral("/DATABASE.CFG"))),
              QStringList({QStringLiteral("Second Feed"), QStringLiteral("First Feed"),
                           QStringLiteral("Old gone"), QStringLiteral("Old untitled")}));
    // No temporary file is left behind, not even by the feeds that failed.
    EXPECT_TRUE(QDir(bbs.tempDir()).entryList(QDir::Files).isEmpty());
    // A feed that was not rebuilt is no failure of the program: nothing in the error log.
    EXPECT_EQ(bbs.errorLogLines(), QStringList());
}

// CS1 to CS5 have no DATABASE.CFG record, yet the run is expected to end with 0. The subjects are
// byte strings in the BBS code page, compared after padding to 64 bytes.
TEST_F(QuietUpdateTest, DecodesEachFeedByWhatItDeclares) {
    struct Row {
        const char* fixture;
        QByteArray contentType;
        QByteArray subject; // as the BBS stores it, in Windows-1252
    };
    const Row rows[] = {
        {"rss2_iso8859_15_declared.xml", "text/xml", "Prix 10 \x80"},
        {"rss2_utf16le_bom.xml", "text/xml", "Caf\xE9 \x93q\x94"},
        // Cyrillic has no form in the BBS code page; the guillemet shows the page was read.
        {"rss2_windows1251_by_header.xml", "application/rss+xml; charset=windows-1251",
         "?????? \xBB"},
        {"rss2_utf8_undeclared.xml", "application/rss+xml", "na\xEFve \x96 ok"},
        {"rss2_cp1252_undeclared.xml", "application/rss+xml", "caf\xE9 \x93q\x94"},
    };
    QStringList entries;
    int index = 0;
    for (const Row& row : rows) {
        HttpAnswer answer;
        answer.body =
            test::readFixture(QStringLiteral("update/feeds/") + QString::fromLatin1(row.fixture));
        answer.headers = {{"Content-Type", row.contentType}};
        // The fixture name makes each path unique, so each row gets its own answer and
        // Content-Type.
        const QByteArray path = "/charset/" + QByteArray(row.fixture);
        server.serve(path, answer);
        // The pre-increment names the first row's database CS1.
        entries.append(server.url(QString::fromLatin1(path)) +
                       QStringLiteral(",CS%1").arg(++index));
    }
    writeFeedList(entries);

    EXPECT_EQ(runZeft({QStringLiteral("/QUIET")}), 0);
    // Resetting the index pairs each row with the same database name as in the first loop.
    index = 0;
    for (const Row& row : rows) {
        const auto written = messages(QStringLiteral("CS%1").arg(++index));
        ASSERT_EQ(written.size(), 1) << row.fixture;
        EXPECT_EQ(written.at(0).subject, test::padded(row.subject, 64)) << row.fixture;
    }
}

// Checks that bytes of the broken characters come out as '?', and that no 0x1A byte, the
// end-of-file mark, appears in any of the three files written.
TEST_F(QuietUpdateTest, BrokenBytesOfAMultiByteCharsetNeverReachTheBbsAsEndOfFileMarks) {
    HttpAnswer answer;
    answer.body = test::readFixture(QStringLiteral("update/feeds/rss2_shift_jis_broken_bytes.xml"));
    answer.headers = {{"Content-Type", "application/rss+xml"}};
    server.serve("/sjis", answer);
    writeFeedList({server.url(QStringLiteral("/sjis")) + QStringLiteral(",NEWS")});

    EXPECT_EQ(runZeft({QStringLiteral("/QUIET")}), 0);

    const auto written = messages(QStringLiteral("NEWS"));
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.at(0).subject, test::padded("Market ?? report", 64));
    EXPECT_TRUE(written.at(0).text.contains("Shares rose ?? today; a reference ? to the mark.\r\n"))
        << written.at(0).text.data();
    // value(0) is the first record, NEWS, whose title now comes from the feed.
    EXPECT_EQ(
        test::databaseTitles(readFile(bbs.configDir() + QStringLiteral("/DATABASE.CFG"))).value(0),
        QStringLiteral("Tokyo ?? ?? Times"));
    for (const QString& file :
         {databaseFile(QStringLiteral("NEWS.DAT")), databaseFile(QStringLiteral("NEWS.BIN")),
          bbs.configDir() + QStringLiteral("/DATABASE.CFG")})
        EXPECT_FALSE(readFile(file).contains('\x1A')) << file.toStdString();
}

TEST_F(QuietUpdateTest, ExitStatusIsZeroWhenEveryFeedWasRebuiltOrNothingWasToDo) {
    struct Row {
        const char* name;
        bool writeList;
        QStringList paths; // "path,database"
        int status;
    };
    const Row rows[] = {
        {"no feed list", false, {}, 0},
        {"every feed rebuilt",
         true,
         {QStringLiteral("/two,NEWS"), QStringLiteral("/one,OTHER")},
         0},
        {"one of two failed",
         true,
         {QStringLiteral("/two,NEWS"), QStringLiteral("/missing,OTHER")},
         1},
        {"empty list", true, {}, 0},
    };
    for (const Row& row : rows) {
        // Removing ZEFT.DAT before each row gives "no feed list" a run without one; the other rows
        // write a fresh list.
        QFile::remove(bbs.configDir() + QStringLiteral("/ZEFT.DAT"));
        if (row.writeList) {
            QStringList entries;
            // Splits at the first comma: "/two,NEWS" becomes server.url("/two") + ",NEWS".
            for (const QString& path : row.paths)
                entries.append(server.url(path.section(QLatin1Char(','), 0, 0)) + QLatin1Char(',') +
                               path.section(QLatin1Char(','), 1));
            writeFeedList(entries);
        }
        // "/Q" is used here to show the short form is taken the same way as "/QUIET".
        EXPECT_EQ(runZeft({QStringLiteral("/Q")}), row.status) << row.name;
    }
}

TEST_F(QuietUpdateTest, HostileAnswersKeepMemoryBounded) {
    // An endless body and a body that unpacks past the size limit, both in flight together, and
    // a decompression bomb: each ends at the size limit without the rest being read.
    HttpAnswer endless;
    // `endless` makes the server keep sending after this opening, so only the client can end the
    // body.
    endless.body = "<rss><channel><title>Endless</title>\n";
    endless.endless = true;
    server.serve("/endless", endless);
    HttpAnswer large;
    // 40 MiB of text compressed at level 1 is sent small and unpacks past the 32 MiB limit.
    large.body = HttpServer::gzip("<rss><channel><title>Large</title><item><title>Huge</title>"
                                  "<description>" +
                                      test::feedLikeText(40 * 1024 * 1024) +
                                      "</description></item></channel></rss>",
                                  1);
    large.headers = {{"Content-Encoding", "gzip"}};
    server.serve("/large", large);
    large = {};
    HttpAnswer bomb;
    // The line is 33 bytes, repeated 2 << 20 = 2097152 times: about 66 MiB unpacked from a small
    // compressed body.
    bomb.body = HttpServer::gzip(
        "<rss><channel><title>Bomb</title>" +
        QByteArray("<item><title>Boom</title></item>\n").repeated(2 << 20) + "</channel></rss>");
    bomb.headers = {{"Content-Encoding", "gzip"}};
    server.serve("/bomb", bomb);
    // All three hostile feeds target GONE, so a failure that still wrote something would show
    // there. NEWS checks that the good feed after them is still rebuilt.
    writeFeedList({server.url(QStringLiteral("/endless")) + QStringLiteral(",GONE"),
                   server.url(QStringLiteral("/large")) + QStringLiteral(",GONE"),
                   server.url(QStringLiteral("/bomb")) + QStringLiteral(",GONE"),
                   server.url(QStringLiteral("/two")) + QStringLiteral(",NEWS")});

    const Measured run = runZeftMeasured({QStringLiteral("/QUIET")});

    // Status 1 because the three hostile feeds were not rebuilt.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(test::subjects(messages(QStringLiteral("NEWS"))),
              QStringList({QStringLiteral("Beta"), QStringLiteral("Alpha")}));
    // GONE had no files in this test, so an empty read means none of the three wrote anything.
    EXPECT_TRUE(messages(QStringLiteral("GONE")).isEmpty());
    // Two bodies at the 32 MiB limit at most, and the program around them: far below what
    // reading on to the end would take (the endless body has none).
    EXPECT_LT(run.peakMiB, 256) << "peak " << run.peakMiB << " MiB";
    // Fewer bytes were sent than two 32 MiB limits, showing the client stopped reading the endless
    // body.
    EXPECT_LT(server.bodyBytesSent("/endless"), 2 * 32 * 1024 * 1024);
}

// An RSS feed of its own for each database, so that a database holding another feed's items, or
// only part of its own, shows.
QByteArray ownFeed(const QString& database, int items) {
    // Every item carries 2000 characters of text in escaped HTML, so a message cut short, or taken
    // from another database's feed, shows in the comparison.
    QByteArray rss = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel>"
                     "<title>Feed of " +
                     database.toUtf8() + "</title><link>https://example.org/" + database.toUtf8() +
                     "</link>\n";
    for (int i = 1; i <= items; ++i)
        rss += "<item><title>" + database.toUtf8() + " item " + QByteArray::number(i) +
               "</title><link>https://example.org/" + database.toUtf8() + "/" +
               QByteArray::number(i) + "</link><description>&lt;p&gt;" + test::feedLikeText(2000) +
               "&lt;/p&gt;</description></item>\n";
    return rss + "</channel></rss>\n";
}

// Reversed to match the stored order. For items = 3 the result is "NEWS item 3", "NEWS item 2",
// "NEWS item 1".
QStringList ownSubjects(const QString& database, int items) {
    QStringList subjects;
    for (int i = items; i >= 1; --i)
        subjects.append(database + QStringLiteral(" item %1").arg(i));
    return subjects;
}

// Runs two updates of the same BBS at three stagger delays and checks each database afterwards:
// all 20 of its own items, whole, with nothing left in the temporary directory and nothing in the
// error log.
TEST_F(QuietUpdateTest, TwoRunsOnOneBbsFromDifferentSessionsLeaveEveryDatabaseWhole) {
    const QStringList databases = {QStringLiteral("NEWS"), QStringLiteral("OTHER"),
                                   QStringLiteral("GONE"), QStringLiteral("UNTITLED")};
    QStringList entries;
    for (const QString& database : databases) {
        HttpAnswer answer;
        answer.body = ownFeed(database, 20);
        // Slow enough that the two runs overlap.
        answer.delayMs = 150;
        server.serve("/" + database.toLatin1(), answer);
        entries.append(server.url(QLatin1Char('/') + database) + QLatin1Char(',') + database);
    }
    writeFeedList(entries);

    // One from a scheduler without a runtime directory, one from a desktop session with one:
    // the single-instance guard of one session does not see the other.
    QTemporaryDir otherRuntime;
    // This run has no XDG_RUNTIME_DIR and a TMPDIR of its own, so it looks for its guard somewhere
    // other than the second run does.
    QProcessEnvironment cron = zeftEnvironment();
    cron.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    cron.insert(QStringLiteral("TMPDIR"), otherRuntime.path());
    for (const int staggerMs : {0, 200, 450}) {
        QProcess first;
        first.setProcessEnvironment(cron);
        first.setWorkingDirectory(bbs.root());
        // Started without waiting, so the second run, which blocks in runZeft, begins while the
        // first is still going.
        first.start(QStringLiteral(ZEFT_EXECUTABLE), {QStringLiteral("/QUIET")});
        ASSERT_TRUE(first.waitForStarted());
        QThread::msleep(staggerMs);
        const int second = runZeft({QStringLiteral("/QUIET")});
        // The first run is waited for only after the second has ended, so the two have overlapped.
        ASSERT_TRUE(first.waitForFinished(90000));

        EXPECT_EQ(first.exitCode(), 0) << staggerMs;
        EXPECT_EQ(second, 0) << staggerMs;
        for (const QString& database : databases) {
            const auto written = messages(database);
            EXPECT_EQ(test::subjects(written), ownSubjects(database, 20))
                << staggerMs << " " << database.toStdString();
            for (const auto& message : written) {
                // Header and trailer on every message show that no text was cut or interleaved by
                // the other run.
                EXPECT_TRUE(message.text.startsWith("Feed: Feed of " + database.toUtf8() + "\r\n"))
                    << staggerMs << " " << message.text.left(80).data();
                EXPECT_TRUE(message.text.endsWith("ZEFT v1.5.061206\r\n"))
                    << staggerMs << " " << database.toStdString();
            }
        }
        EXPECT_TRUE(QDir(bbs.tempDir()).entryList(QDir::Files).isEmpty()) << staggerMs;
        EXPECT_EQ(bbs.errorLogLines(), QStringList()) << staggerMs;
    }
}

TEST_F(QuietUpdateTest, AQuietRunWaitsForTheUpdateThatHoldsTheBbs) {
    writeFeedList({server.url(QStringLiteral("/two")) + QStringLiteral(",NEWS")});
    // The test itself holds an exclusive flock on ZEFT.LCK, standing in for another update that
    // holds the BBS.
    const QString lockPath = bbs.root() + QStringLiteral("/ZEFT.LCK");
    writeFile(lockPath, QByteArray());
    auto other =
        std::make_unique<test::FileHolder>(lockPath, test::FileHolder::Kind::FlockExclusive);
    ASSERT_TRUE(other->ok());

    QProcess zeft;
    zeft.setProcessEnvironment(zeftEnvironment());
    zeft.setWorkingDirectory(bbs.root());
    zeft.start(QStringLiteral(ZEFT_EXECUTABLE), {QStringLiteral("/QUIET")});
    ASSERT_TRUE(zeft.waitForStarted());
    // While the other update runs, this one has not begun.
    EXPECT_FALSE(zeft.waitForFinished(1500));
    EXPECT_EQ(server.hits("/two"), 0);
    // Destroying the holder releases the lock, and the waiting run must then finish normally.
    other.reset();
    ASSERT_TRUE(zeft.waitForFinished(60000));
    EXPECT_EQ(zeft.exitCode(), 0);
    EXPECT_EQ(test::subjects(messages(QStringLiteral("NEWS"))),
              QStringList({QStringLiteral("Beta"), QStringLiteral("Alpha")}));
}

// Damages one BBS file per row and checks the exit status, the logged line, whether NEWS was
// rebuilt, and that nothing was created at the file system root.
TEST_F(QuietUpdateTest, DamagedBbsFilesAreFailuresThatWriteNothingAndNeverHang) {
    struct Row {
        const char* name;
        const char* file;   // relative to the BBS main directory
        QByteArray content; // empty: a FIFO
        int status;
        const char* logged;
        bool newsRebuilt;
    };
    // Read before any row damages it; the first row keeps only its first 250 bytes.
    const QByteArray sysPaths = readFile(bbs.root() + QStringLiteral("/SYSPATHS.CFG"));
    const Row rows[] = {
        {"SYSPATHS.CFG cut short", "SYSPATHS.CFG", sysPaths.left(250), 1,
         "GetSysPathsCfg - SYSPATHS.CFG is 250 bytes long; it must hold 400", false},
        {"SYSPATHS.CFG of NULs", "SYSPATHS.CFG", QByteArray(400, '\0'), 1,
         "UpdateFeeds - SYSPATHS.CFG names no usable directory for ZEFT.DAT", false},
        {"SYSPATHS.CFG a FIFO", "SYSPATHS.CFG", {}, 1, "is not a regular file", false},
        {"ZEFT.DAT a FIFO", "CONFIG/ZEFT.DAT", {}, 1, "is not a regular file", false},
        {"DATABASE.CFG a FIFO", "CONFIG/DATABASE.CFG", {}, 1, "is not a regular file", false},
        // The system id is then unknown, as when NET.1 cannot be read.
        {"NET.1 a FIFO", "DATA/NET.1", {}, 0, "GetNetEntry - ", true},
    };
    writeFeedList({server.url(QStringLiteral("/two")) + QStringLiteral(",NEWS")});
    // The original contents of every file a row damages are kept here, so each row can start from
    // a sound BBS with only its own file damaged.
    QHash<QString, QByteArray> sound;
    for (const Row& row : rows) {
        const QString path = bbs.root() + QLatin1Char('/') + QLatin1String(row.file);
        sound.insert(path, readFile(path));
    }
    for (const Row& row : rows) {
        for (auto file = sound.cbegin(); file != sound.cend(); ++file) {
            // Removed before rewriting because a FIFO left by the previous row would block a plain
            // write.
            QFile::remove(file.key());
            writeFile(file.key(), file.value());
        }
        // The old NEWS files are removed so that newsRebuilt reflects this row's run only.
        for (const char* old : {"NEWS.DAT", "NEWS.BIN"})
            QFile::remove(databaseFile(QLatin1String(old)));
        // Removing the error log keeps the check to this row's own lines.
        QFile::remove(bbs.errorLogPath());
        const QString path = bbs.root() + QLatin1Char('/') + QLatin1String(row.file);
        QFile::remove(path);
        // A FIFO opened for reading waits for a writer that never comes. A hang would reach
        // runZeft's limit and return -1, which no row expects.
        if (row.content.isEmpty())
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << row.name;
        else
            writeFile(path, row.content);

        EXPECT_EQ(runZeft({QStringLiteral("/QUIET")}), row.status) << row.name;

        // Only the NET.1 row expects NEWS rebuilt, with status 0 and yet a logged line.
        EXPECT_EQ(!messages(QStringLiteral("NEWS")).isEmpty(), row.newsRebuilt) << row.name;
        const QStringList log = bbs.errorLogLines();
        EXPECT_FALSE(log.isEmpty()) << row.name;
        EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QLatin1String(row.logged)))
            << row.name << ": " << log.join(QLatin1Char('\n')).toStdString();
        // Nothing was made at the root of the file system.
        for (const char* stray : {"/NEWS.DAT", "/NEWS.BIN", "/ZEFT.DAT", "/DATABASE.CFG"})
            EXPECT_FALSE(QFileInfo::exists(QLatin1String(stray))) << row.name << " " << stray;
    }
}

TEST_F(QuietUpdateTest, AltDateGivesPostsTheTimeOfTheUpdate) {
    HttpAnswer dated;
    // The feed gives the item a fixed pubDate, so the date written can be told apart from the time
    // of the update.
    dated.body = "<rss><channel><title>Dated</title><item><title>One</title>"
                 "<pubDate>Mon, 07 Dec 2026 09:00:00 +0000</pubDate></item></channel></rss>";
    server.serve("/dated", dated);
    writeFeedList({server.url(QStringLiteral("/dated")) + QStringLiteral(",NEWS")});
    for (const bool altDate : {false, true}) {
        QStringList arguments = {QStringLiteral("/QUIET")};
        if (altDate)
            arguments.append(QStringLiteral("/AD"));
        EXPECT_EQ(runZeft(arguments), 0) << altDate;
        // value(0) yields an empty date when nothing was written, which fails the check without
        // /AD.
        const QByteArray dateText = messages(QStringLiteral("NEWS")).value(0).dateText;
        // Without /AD the feed's date is kept; with it the post takes the time of the update.
        EXPECT_EQ(dateText.startsWith("Mon, 07 Dec 2026 09:00:00 +0000"), !altDate)
            << altDate << ": " << dateText.constData();
    }
}

} // namespace
} // namespace zeft
