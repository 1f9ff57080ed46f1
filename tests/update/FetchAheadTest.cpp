// An update asks for the documents of the next feeds while it rebuilds the earlier ones. What it
// writes must not show it: the same files, byte for byte, and the same labels as when every feed
// is fetched only at its turn.

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QThread>

#include <span>

#include <gtest/gtest.h>

#include "FeedFixtures.h"
#include "QtPrinters.h"
#include "RecordingView.h"
#include "bbs/TimeStamps.h"
#include "common/RunState.h"
#include "support/HttpServer.h"
#include "support/TestSupport.h"
#include "support/WrittenDatabase.h"
#include "update/UpdateDriver.h"

namespace zeft {
namespace {

using test::HttpAnswer;
using test::HttpServer;
using test::readFile;
using test::RecordingView;
using test::TempBbs;
using test::writeFile;

// One feed of the list: where it is served and the database it goes to.
struct Feed {
    const char* path;
    const char* database;
};

// Twelve feeds, more than are fetched at once: the same database three times and another twice
// (each rebuild must follow the one before it), a feed that is not found and one without a
// channel title (neither may touch its database).
const Feed kFeeds[] = {
    {"/f1", "ONE"},
    {"/f2", "SAME"},
    {"/missing", "KEEP"},
    {"/f4", "FOUR"},
    {"/untitled", "UNTITLED"},
    {"/f6", "SAME"},
    {"/f7", "SEVEN"},
    {"/f8", "ONE"},
    {"/f9", "NINE"},
    {"/f10", "TEN"},
    {"/f11", "ELEVEN"},
    {"/f12", "SAME"},
};

// A feed with `items` items whose texts name the feed, so that every database shows which feed
// it was built from.
QByteArray feedDocument(const QByteArray& name, int items) {
    QByteArray document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel>"
        "<title>Feed " +
        name + "</title><link>http://example.org" + name + "</link>\n";
    for (int item = 1; item <= items; ++item) {
        const QByteArray number = QByteArray::number(item);
        document += "<item><title>" + name + " item " + number +
                    "</title><link>http://example.org" + name + "/" + number +
                    "</link><description>Text " + number + " of " + name +
                    "</description></item>\n";
    }
    return document + "</channel></rss>\n";
}

class FetchAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages are stamped with the clock; two runs compare only at one moment.
        m_previousClock = setClock([] { return QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0)); });
    }
    void TearDown() override { setClock(m_previousClock); }

    // Every feed answers; with `laterFirst` the later a feed stands in the list, the sooner its
    // answer comes, so that a driver taking documents as they arrive would rebuild out of order.
    void serveFeeds(bool laterFirst) {
        int index = 0;
        for (const Feed& feed : kFeeds) {
            ++index;
            const QByteArray path = feed.path;
            if (path == "/missing")
                continue;
            HttpAnswer answer = path == "/untitled"
                                    ? test::feedFixture("rss2_empty_channel_title.xml")
                                    : HttpAnswer{};
            if (path != "/untitled")
                answer.body = feedDocument(path, 1 + index % 4);
            answer.delayMs = laterFirst ? (std::ssize(kFeeds) + 1 - index) * 20 : 0;
            server.serve(path, answer);
        }
    }

    // The BBS as it stands before each run: old titles, old files of every database, and a
    // message counter that the rebuilds carry on from.
    void seedBbs(std::span<const Feed> feeds) {
        QByteArray cfg;
        QStringList databases;
        for (const Feed& feed : feeds) {
            if (!databases.contains(QString::fromLatin1(feed.database)))
                databases.append(QString::fromLatin1(feed.database));
        }
        for (const QString& database : databases) {
            const QByteArray name = database.toLatin1();
            cfg += test::databaseCfgRecord(database, QStringLiteral("Old ") + database);
            for (const char* extension : {".DAT", ".BIN", ".QSC"})
                writeFile(bbs.databaseDir() + QLatin1Char('/') + database +
                              QString::fromLatin1(extension),
                          "old " + name + extension);
        }
        writeFile(bbs.configDir() + QStringLiteral("/DATABASE.CFG"), cfg);
        writeFile(bbs.dataDir() + QStringLiteral("/DBSEQ.DAT"), QByteArray("\x10\x02\x00\x00", 4));
        QStringList entries;
        for (const Feed& feed : feeds)
            entries.append(server.url(QString::fromLatin1(feed.path)) + QLatin1Char(',') +
                           QString::fromLatin1(feed.database));
        test::writeFeedList(bbs, entries);
    }

    // Every file under the BBS directory, by its relative path.
    QMap<QString, QByteArray> bbsFiles() const {
        QMap<QString, QByteArray> files;
        QDirIterator it(bbs.root(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(QDir(bbs.root()).relativeFilePath(path), readFile(path));
        }
        return files;
    }

    // Runs one update on a freshly seeded BBS; the files it leaves and what the view was told.
    struct Run {
        bool allRebuilt = false;
        QMap<QString, QByteArray> files;
        QStringList events;
        int maxInFlight = 0;
    };
    Run update(int inFlight, std::span<const Feed> feeds = kFeeds, int timeLimit = kFeedTimeLimit,
               const std::function<void(const RecordingView&, const QString&)>& onStatus = {}) {
        seedBbs(feeds);
        server.forgetRequests();
        RecordingView view;
        if (onStatus)
            view.onStatus = [&](const QString& text) { onStatus(view, text); };
        Run run;
        run.allRebuilt = UpdateFeeds(view, FetchSettings{inFlight, timeLimit});
        run.files = bbsFiles();
        run.events = view.events;
        run.maxInFlight = server.maxRequestsInFlight();
        return run;
    }

    TempBbs bbs;
    HttpServer server;

private:
    ClockFunction m_previousClock;
};

TEST_F(FetchAheadTest, WritesExactlyWhatOneAtATimeWritesWithEightRequestsInFlight) {
    serveFeeds(false);
    const Run single = update(1);
    EXPECT_EQ(single.maxInFlight, 1);

    serveFeeds(true);
    // Answers wait until the requests stop coming: every request the driver makes before it
    // waits for its first document is in flight together.
    server.holdAnswersUntilQuiet(300);
    const Run ahead = update(kFeedsInFlight);
    EXPECT_EQ(ahead.maxInFlight, 8);

    EXPECT_FALSE(ahead.allRebuilt);
    EXPECT_EQ(ahead.allRebuilt, single.allRebuilt);
    EXPECT_EQ(ahead.events, single.events);
    EXPECT_EQ(ahead.files.keys(), single.files.keys());
    for (auto it = single.files.cbegin(); it != single.files.cend(); ++it)
        EXPECT_TRUE(ahead.files.value(it.key()) == it.value()) << it.key().toStdString();

    // The comparison means something only if the run did its work: the databases hold the
    // feeds last named for them, and the feed not found left its database alone.
    const auto same = test::readWritten(ahead.files.value(QStringLiteral("MSGS/SAME.DAT")),
                                        ahead.files.value(QStringLiteral("MSGS/SAME.BIN")));
    EXPECT_EQ(test::subjects(same), QStringList({QStringLiteral("/f12 item 1")}));
    EXPECT_EQ(ahead.files.value(QStringLiteral("MSGS/KEEP.DAT")), QByteArray("old KEEP.DAT"));
    EXPECT_EQ(ahead.files.value(QStringLiteral("MSGS/UNTITLED.BIN")),
              QByteArray("old UNTITLED.BIN"));
    EXPECT_EQ(server.hits("/f12"), 1);
}

TEST_F(FetchAheadTest, AFeedSlowToProcessUsesUpNoTimeOfTheFeedsFetchedAhead) {
    // The first feed keeps the program busy for twice the time limit, the way a huge feed does.
    // The feeds after it are larger than the network library reads ahead, so the rest of each
    // waits for the program to read it; each alone is fetched well within the limit.
    const Feed feeds[] = {{"/slow", "SLOW"}, {"/large1", "LARGE1"}, {"/large2", "LARGE2"}};
    constexpr int kLimit = 1;
    constexpr unsigned long kBusyMs = 2 * kLimit * 1000;
    HttpAnswer slow;
    slow.body = feedDocument("/slow", 2);
    server.serve("/slow", slow);
    HttpAnswer large;
    large.body = feedDocument("/large", 120000);
    ASSERT_GT(large.body.size(), 12 * 1024 * 1024);
    server.serve("/large1", large);
    server.serve("/large2", large);

    int heldBack = 0;
    auto busyWithSlowFeed = [&](const RecordingView& view, const QString& text) {
        if (text != QStringLiteral("Building database...") ||
            !view.feed.endsWith(QStringLiteral("/slow")))
            return;
        QThread::msleep(kBusyMs);
        // The server cannot close a connection before the client took the whole answer.
        heldBack = server.requestsInFlight();
    };
    const Run single = update(1, feeds, kLimit, busyWithSlowFeed);
    const Run ahead = update(kFeedsInFlight, feeds, kLimit, busyWithSlowFeed);
    // The test means something only if the large answers were still being held back when the
    // program was done with the slow feed.
    EXPECT_EQ(heldBack, 2);

    EXPECT_TRUE(single.allRebuilt);
    EXPECT_TRUE(ahead.allRebuilt);
    EXPECT_EQ(ahead.events, single.events);
    EXPECT_EQ(ahead.files.keys(), single.files.keys());
    for (auto it = single.files.cbegin(); it != single.files.cend(); ++it)
        EXPECT_TRUE(ahead.files.value(it.key()) == it.value()) << it.key().toStdString();
}

} // namespace
} // namespace zeft
