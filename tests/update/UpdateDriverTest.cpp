/*
 * Drives the feed update end to end, through UpdateFeeds and runUpdate, against a temporary BBS
 * tree and a local HTTP server. Each test writes a ZEFT.DAT feed list, runs the driver with a
 * RecordingView, and then reads back the view's events, the message databases, the DATABASE.CFG
 * titles, the error log and the shared run state. The fixture serves four feed fixtures and writes
 * two DATABASE.CFG records before every test, so a feed that is not rebuilt is seen by its old
 * title staying in place. Lock, recovery, rendering and date options are each covered by their own
 * test.
 */
#include "update/UpdateDriver.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "FeedFixtures.h"
#include "QtPrinters.h"
#include "RecordingView.h"
#include "bbs/SysPaths.h"
#include "common/RunState.h"
#include "support/HttpServer.h"
#include "support/TestSupport.h"
#include "support/WrittenDatabase.h"

namespace zeft {
namespace {

using test::feedFixture;
using test::HttpAnswer;
using test::HttpServer;
using test::readFile;
using test::TempBbs;
using test::writeFile;

using test::RecordingView;

class UpdateDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only these paths and the ones a test adds are served; any other path, such as /missing,
        // gets the 404 that the tests use for a failing feed.
        server.serve("/two", feedFixture("rss2_two_items.xml"));
        server.serve("/one", feedFixture("rss2_one_item.xml"));
        server.serve("/untitled", feedFixture("rss2_empty_channel_title.xml"));
        server.serve("/tabs", feedFixture("rss2_tab_in_titles.xml"));
        // NEWS and OTHER start with the titles "Old news" and "Old other", which the tests expect
        // to find again wherever a feed was not rebuilt.
        writeFile(
            bbs.configDir() + QStringLiteral("/DATABASE.CFG"),
            test::databaseCfgRecord(QStringLiteral("NEWS"), QStringLiteral("Old news")) +
                test::databaseCfgRecord(QStringLiteral("OTHER"), QStringLiteral("Old other")));
        writeFile(bbs.dataDir() + QStringLiteral("/DBSEQ.DAT"), QByteArray(4, '\0'));
    }

    // Each entry of the list is a feed URL, a comma and a database name, and entries are separated
    // by ';'. The line ends in CRLF and is written as Latin-1.
    void writeFeedList(const QString& feeds) {
        writeFile(bbs.configDir() + QStringLiteral("/ZEFT.DAT"),
                  (QStringLiteral("feeds=") + feeds + QStringLiteral("\r\n")).toLatin1());
    }
    QString url(const char* path) const { return server.url(QString::fromLatin1(path)); }
    QByteArray databaseFile(const QString& name) const {
        return readFile(bbs.databaseDir() + QLatin1Char('/') + name);
    }
    // Parses the headers and texts written for the database `name` back into messages, so tests
    // compare subjects and texts rather than raw bytes.
    QList<test::WrittenMessage> messages(const QString& name) const {
        return test::readWritten(bbs.databaseDir(), name);
    }
    // The titles come back in DATABASE.CFG record order, so index 0 is always the NEWS record and
    // index 1 the OTHER record.
    QStringList titles() const {
        return test::databaseTitles(readFile(bbs.configDir() + QStringLiteral("/DATABASE.CFG")));
    }

    TempBbs bbs;
    HttpServer server;
    RecordingView view;
};

// With no ZEFT.DAT the driver still reports success, but the only thing it does to the view is
// blank the status and feed labels.
TEST_F(UpdateDriverTest, WithoutFeedListOnlyClearsTheLabels) {
    EXPECT_TRUE(UpdateFeeds(view));
    EXPECT_EQ(view.events, QStringList({QStringLiteral("status:"), QStringLiteral("feed:")}));
    EXPECT_FALSE(runState().isBusy);
}

TEST_F(UpdateDriverTest, WalksTheListInOrderAndShowsEveryStep) {
    const QByteArray oldDat = "an old database the failed feed must not touch";
    writeFile(bbs.databaseDir() + QStringLiteral("/OTHER.DAT"), oldDat);
    writeFeedList(url("/two") + QStringLiteral(",NEWS;") + url("/missing") +
                  QStringLiteral(", OTHER"));

    // The 404 leaves one feed not rebuilt.
    EXPECT_FALSE(UpdateFeeds(view));

    // The view is first locked: its labels are cleared, the status reads Initializing, the
    // controls are turned off and the busy pointer is set. Only then does the first feed start.
    QStringList expected = {QStringLiteral("status:"), QStringLiteral("feed:"),
                            QStringLiteral("status:Initializing..."),
                            QStringLiteral("controls:off"), QStringLiteral("pointer:busy")};
    // Each feed, failed or not, adds the same seven events: three statuses, each followed by a
    // busy repaint, plus the feed's URL in the feed label.
    for (const char* path : {"/two", "/missing"}) {
        expected << QStringLiteral("status:Retrieving feed...")
                 << QStringLiteral("feed:") + url(path) << QStringLiteral("repaint(busy)")
                 << QStringLiteral("status:Parsing information...")
                 << QStringLiteral("repaint(busy)") << QStringLiteral("status:Building database...")
                 << QStringLiteral("repaint(busy)");
    }
    // The closing events undo the locking ones, ending with the controls on and the default
    // pointer.
    expected << QStringLiteral("status:Finished") << QStringLiteral("feed:")
             << QStringLiteral("controls:on") << QStringLiteral("pointer:default");
    EXPECT_EQ(view.events, expected);
    EXPECT_FALSE(runState().isBusy);

    EXPECT_EQ(test::subjects(messages(QStringLiteral("NEWS"))),
              QStringList({QStringLiteral("Beta"), QStringLiteral("Alpha")}));
    EXPECT_EQ(databaseFile(QStringLiteral("OTHER.DAT")), oldDat);
    // NEWS takes its new title from the channel of /two, while OTHER keeps its old title because
    // its feed failed.
    EXPECT_EQ(titles(), QStringList({QStringLiteral("First Feed"), QStringLiteral("Old other")}));
    // A count of one for each path shows the driver does not retry a feed that fails.
    EXPECT_EQ(server.hits("/two"), 1);
    EXPECT_EQ(server.hits("/missing"), 1);
}

// Runs a table of feed lists. Each row states whether every feed is rebuilt, the subjects that
// must end up in NEWS, and the titles that must end up in DATABASE.CFG.
TEST_F(UpdateDriverTest, OutcomeAndDatabasesPerFeedList) {
    struct Row {
        const char* name;
        QStringList feeds; // "path,database"
        bool allRebuilt;
        QStringList newsSubjects;
        QStringList titles;
    };
    const QStringList oldTitles = {QStringLiteral("Old news"), QStringLiteral("Old other")};
    const Row rows[] = {
        {"same database twice ends with the later feed",
         {QStringLiteral("/two,NEWS"), QStringLiteral("/one,news")},
         true,
         {QStringLiteral("Gamma")},
         {QStringLiteral("Second Feed"), QStringLiteral("Old other")}},
        {"tabs reach the extraction as spaces",
         {QStringLiteral("/tabs,NEWS")},
         true,
         {QStringLiteral("Tabbed item")},
         {QStringLiteral("Tab Title"), QStringLiteral("Old other")}},
        {"a channel without title rebuilds nothing",
         {QStringLiteral("/untitled,NEWS")},
         false,
         {},
         oldTitles},
        {"an entry without database", {QStringLiteral("/two")}, false, {}, oldTitles},
        {"an empty list has nothing to do", {}, true, {}, oldTitles},
    };
    for (const Row& row : rows) {
        // DATABASE.CFG and the NEWS files are reset for each row, so no row sees what an earlier
        // row imported.
        writeFile(bbs.configDir() + QStringLiteral("/DATABASE.CFG"),
                  test::databaseCfgRecord(QStringLiteral("NEWS"), oldTitles.at(0)) +
                      test::databaseCfgRecord(QStringLiteral("OTHER"), oldTitles.at(1)));
        QFile::remove(bbs.databaseDir() + QStringLiteral("/NEWS.DAT"));
        QFile::remove(bbs.databaseDir() + QStringLiteral("/NEWS.BIN"));
        QStringList entries;
        // Turns a "path,database" entry into "url,database". An entry without a comma, such as
        // "/two", becomes the bare URL with no database part.
        for (const QString& feed : row.feeds)
            entries.append(server.url(feed.section(QLatin1Char(','), 0, 0)) +
                           (feed.contains(QLatin1Char(','))
                                ? QLatin1Char(',') + feed.section(QLatin1Char(','), 1)
                                : QString()));
        writeFeedList(entries.join(QLatin1Char(';')));
        RecordingView rowView;

        // The status reads Finished whatever the outcome, including rows where some feed is not
        // rebuilt.
        EXPECT_EQ(UpdateFeeds(rowView), row.allRebuilt) << row.name;
        EXPECT_EQ(rowView.status, QStringLiteral("Finished")) << row.name;
        EXPECT_EQ(test::subjects(messages(QStringLiteral("NEWS"))), row.newsSubjects) << row.name;
        EXPECT_EQ(titles(), row.titles) << row.name;
    }
}

// An exception from the view while a feed is being parsed must end the whole update. It is shown
// once in a box, logged once, and the window's lock is undone.
TEST_F(UpdateDriverTest, FailureOfItsOwnIsReportedStopsAndUnlocksTheWindow) {
    runState().isQuiet = false;
    test::RecordedBoxes boxes;
    // The second feed never answers; its request is in flight when the first feed fails, because
    // the first answer is held until no more requests come.
    HttpAnswer stalled = feedFixture("rss2_one_item.xml");
    // The 60-second delay keeps /stalled from ever answering within the test. Holding every answer
    // until the server has seen 300 ms without a new request makes the request for the second feed
    // go out before the first feed's answer is parsed.
    stalled.delayMs = 60000;
    server.serve("/stalled", stalled);
    server.holdAnswersUntilQuiet(300);
    writeFeedList(url("/two") + QStringLiteral(",NEWS;") + url("/stalled") +
                  QStringLiteral(",OTHER"));
    view.throwOnStatus(QStringLiteral("Parsing information..."));

    EXPECT_FALSE(UpdateFeeds(view));

    // The box text is "Err: UpdateFeeds", a CRLF, and then the exception's message.
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("Err: UpdateFeeds\r\nThe view broke")}));
    ASSERT_EQ(bbs.errorLogLines().size(), 1);
    EXPECT_TRUE(
        bbs.errorLogLines().at(0).endsWith(QStringLiteral("modZEFT UpdateFeeds - The view broke")))
        << bbs.errorLogLines().at(0).toStdString();
    // The remaining feeds are left alone, and the window can be used and closed again.
    EXPECT_TRUE(messages(QStringLiteral("NEWS")).isEmpty());
    // Neither database gets messages: the throw comes before NEWS is built, and OTHER is never
    // reached.
    EXPECT_TRUE(messages(QStringLiteral("OTHER")).isEmpty());
    EXPECT_EQ(titles(), QStringList({QStringLiteral("Old news"), QStringLiteral("Old other")}));
    EXPECT_FALSE(runState().isBusy);
    EXPECT_TRUE(view.controlsEnabled);
    EXPECT_FALSE(view.busyPointer);
    // The request asked for ahead was given up, not left running after the update.
    EXPECT_EQ(server.hits("/stalled"), 1);
    // The server must settle with exactly one abandoned request, which shows that the stalled
    // fetch was cancelled rather than left running after the update ended.
    EXPECT_TRUE(server.waitUntilIdle());
    EXPECT_EQ(server.abandonedRequests(), 1);
}

// An exclusive flock that someone else holds on ZEFT.LCK in the BBS root must stop the update
// before any fetch, and must do so again on each attempt.
TEST_F(UpdateDriverTest, AnotherUpdateHoldingTheBbsStopsThisOneBeforeAnything) {
    runState().isQuiet = false;
    test::RecordedBoxes boxes;
    writeFeedList(url("/two") + QStringLiteral(",NEWS"));
    const QString lockPath = bbs.root() + QStringLiteral("/ZEFT.LCK");
    const QString busy = QStringLiteral(
        "Another update is running in this BBS (ZEFT.LCK is held); nothing was imported.");
    {
        // Another update, of another session, user or machine, holds the BBS.
        writeFile(lockPath, QByteArray());
        test::FileHolder other(lockPath, test::FileHolder::Kind::FlockExclusive);
        ASSERT_TRUE(other.ok());
        // The second UpdateSettings field is tried at 0 ms and at 300 ms. Both still give BbsBusy
        // while the lock is held, so the two runs leave two boxes and two log lines.
        for (const int waitMs : {0, 300}) {
            EXPECT_EQ(runUpdate(view, UpdateSettings{FetchSettings{}, waitMs}),
                      UpdateOutcome::BbsBusy)
                << waitMs;
        }
        EXPECT_EQ(boxes.texts(), QStringList(2, QStringLiteral("Err: UpdateFeeds\r\n") + busy));
        ASSERT_EQ(bbs.errorLogLines().size(), 2);
        EXPECT_TRUE(bbs.errorLogLines().at(1).endsWith(QStringLiteral("UpdateFeeds - ") + busy))
            << bbs.errorLogLines().at(1).toStdString();
        EXPECT_EQ(server.hits("/two"), 0);
        EXPECT_TRUE(messages(QStringLiteral("NEWS")).isEmpty());
        EXPECT_EQ(titles(), QStringList({QStringLiteral("Old news"), QStringLiteral("Old other")}));
        // The window stays usable.
        EXPECT_FALSE(runState().isBusy);
        EXPECT_TRUE(view.controlsEnabled);
        EXPECT_FALSE(view.busyPointer);
    }
    // Once the other update has ended, this one runs; the lock file stays for the next.
    EXPECT_TRUE(UpdateFeeds(view));
    EXPECT_EQ(test::subjects(messages(QStringLiteral("NEWS"))),
              QStringList({QStringLiteral("Beta"), QStringLiteral("Alpha")}));
    EXPECT_TRUE(QFileInfo(lockPath).isFile());
}

// Checks that the lock file is created as a regular file whose mode follows the umask, and that a
// symbolic link in its place is refused.
TEST_F(UpdateDriverTest, TheLockFileIsOpenToTheBbsUsersAndNeverALink) {
    writeFeedList(url("/two") + QStringLiteral(",NEWS"));
    const QString lockPath = bbs.root() + QStringLiteral("/ZEFT.LCK");
    // Its rights come from the umask, like those of every other file of the BBS.
    const mode_t previous = ::umask(002);
    const bool rebuilt = UpdateFeeds(view);
    ::umask(previous);
    EXPECT_TRUE(rebuilt);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(lockPath).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0664u);

    // A link in its place leads nowhere: the update does not run.
    ASSERT_TRUE(QFile::remove(lockPath));
    const QString elsewhere = bbs.root() + QStringLiteral("/ELSEWHERE");
    // The link points at a path that does not exist. The update must neither create that target
    // nor run.
    ASSERT_TRUE(QFile::link(elsewhere, lockPath));
    writeFeedList(url("/one") + QStringLiteral(",NEWS"));
    EXPECT_EQ(runUpdate(view, UpdateSettings{}), UpdateOutcome::NotAllRebuilt);
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    // NEWS still holds the two messages from the earlier /two run, not the single item that /one
    // would have written.
    EXPECT_EQ(test::subjects(messages(QStringLiteral("NEWS"))).size(), 2);
    ASSERT_EQ(bbs.errorLogLines().size(), 1);
    EXPECT_TRUE(bbs.errorLogLines().at(0).contains(QStringLiteral("it is a symbolic link")))
        << bbs.errorLogLines().at(0).toStdString();
}

// Files left by a rebuild stopped between its two renames must be put back to the old pair before
// the first feed is fetched, even when the update then fails.
TEST_F(UpdateDriverTest, AHalfReplacedDatabaseIsMadeWholeBeforeAnyFetch) {
    // A run died between its two renames: new headers over the old texts.
    const QString msgs = bbs.databaseDir() + QLatin1Char('/');
    writeFile(msgs + QStringLiteral("NEWS.DAT"), "new headers");
    writeFile(msgs + QStringLiteral("NEWS.BIN"), "old texts");
    writeFile(msgs + QStringLiteral("NEWS.BIN.ZEFTNEW"), "new texts");
    writeFile(msgs + QStringLiteral("NEWS.DAT.ZEFTOLD"), "old headers");
    // Its feed is down, and the update fails before the feed's turn too.
    writeFeedList(url("/missing") + QStringLiteral(",NEWS"));
    // The throw on the first "Retrieving feed..." ends the run before any request, so the zero hit
    // count below proves the repair ran earlier.
    view.throwOnStatus(QStringLiteral("Retrieving feed..."));

    EXPECT_FALSE(UpdateFeeds(view));

    EXPECT_EQ(server.hits("/missing"), 0);
    EXPECT_EQ(databaseFile(QStringLiteral("NEWS.DAT")), "old headers");
    EXPECT_EQ(databaseFile(QStringLiteral("NEWS.BIN")), "old texts");
    // After the repair only the old pair is left: both leftover files are gone and nothing new was
    // written.
    EXPECT_EQ(QDir(bbs.databaseDir()).entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("NEWS.BIN"), QStringLiteral("NEWS.DAT")}));
}

// A configuration directory field that is empty, or made of 40 NUL characters, must give
// NotAllRebuilt with a logged reason. It must not count as an empty feed list that succeeds.
TEST_F(UpdateDriverTest, AnUnusableConfigDirectoryIsAFailureNotNothingToDo) {
    for (const QString& field : {QString(), QString(40, QChar(0))}) {
        // The field set here is the one the driver uses to find ZEFT.DAT, as the logged message
        // shows.
        SysPaths().fields[0] = field;
        EXPECT_EQ(runUpdate(view, UpdateSettings{}), UpdateOutcome::NotAllRebuilt);
    }
    ASSERT_EQ(bbs.errorLogLines().size(), 2);
    EXPECT_TRUE(bbs.errorLogLines().at(0).endsWith(
        QStringLiteral("UpdateFeeds - SYSPATHS.CFG names no usable directory for ZEFT.DAT")))
        << bbs.errorLogLines().at(0).toStdString();
}

// The view's currentDate flag decides whether the header's date text is the item's own pubDate
// (false) or something else (true). Either way the message text keeps a Date line with the
// pubDate.
TEST_F(UpdateDriverTest, TheDateOptionIsAskedOfTheView) {
    HttpAnswer dated;
    dated.body = "<rss><channel><title>Dated</title><item><title>One</title>"
                 "<pubDate>Mon, 07 Dec 2026 09:00:00 +0000</pubDate></item></channel></rss>";
    server.serve("/dated", dated);
    writeFeedList(url("/dated") + QStringLiteral(",NEWS"));
    for (const bool current : {false, true}) {
        view.currentDate = current;
        ASSERT_TRUE(UpdateFeeds(view)) << current;
        // The header's date text; the message text keeps the item's own date either way.
        const test::WrittenMessage message = messages(QStringLiteral("NEWS")).value(0);
        EXPECT_EQ(message.dateText.startsWith("Mon, 07 Dec 2026 09:00:00 +0000"), !current)
            << current;
        EXPECT_TRUE(message.text.contains("\r\nDate: Mon, 07 Dec 2026 09:00:00 +0000\r\n"))
            << current;
    }
}

// The text= line of ZEFT.DAT chooses how items are rendered. Its key and value are matched
// regardless of case, and spaces around them are ignored, as "Text = READABLE " shows.
TEST_F(UpdateDriverTest, TheFeedListChoosesTheRendering) {
    // A micro-blog feed: no item has a title.
    HttpAnswer statuses;
    statuses.body = "<rss><channel><title>Tide Bot</title><item><description>&lt;p&gt;High "
                    "water 07:41, &lt;a href=\"/tags/tides\"&gt;#tides&lt;/a&gt;&lt;/p&gt;"
                    "</description></item></channel></rss>";
    server.serve("/statuses", statuses);
    struct Case {
        const char* name;
        QString setting;
        QStringList subjects;
    };
    // Under classic rendering, including when no text= line is given, an item without a title
    // imports nothing. Under readable rendering the subject is the description with its HTML
    // removed.
    const Case cases[] = {
        {"no setting: classic, nothing to import", "", {}},
        {"classic", "text=classic\r\n", {}},
        {"readable", "Text = READABLE \r\n", {QStringLiteral("High water 07:41, #tides")}},
    };
    for (const Case& c : cases) {
        writeFile(bbs.configDir() + QStringLiteral("/ZEFT.DAT"),
                  ("feeds=" + url("/statuses") + ",NEWS\r\n" + c.setting).toLatin1());
        QFile::remove(bbs.databaseDir() + QStringLiteral("/NEWS.DAT"));
        QFile::remove(bbs.databaseDir() + QStringLiteral("/NEWS.BIN"));
        // The result is not checked here because the cases differ in what they import; only the
        // written messages are compared.
        UpdateFeeds(view);
        const auto written = messages(QStringLiteral("NEWS"));
        EXPECT_EQ(test::subjects(written), c.subjects) << c.name;
        if (!written.isEmpty()) {
            // In readable text each link is numbered in place, such as "#tides [1]", and listed
            // under "Links:" with the relative href resolved against the feed's URL.
            EXPECT_TRUE(written.at(0).text.contains(
                "\r\n\r\nHigh water 07:41, #tides [1]\r\n\r\nLinks:\r\n[1] " +
                url("/tags/tides").toUtf8() + "\r\n"))
                << written.at(0).text.data();
        }
    }
}

} // namespace
} // namespace zeft
