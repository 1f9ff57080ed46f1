// Servers that answer badly, slowly, endlessly or not at all. Whatever one of them does, the
// feed's database stays exactly as it was, the update goes on with the next feed, and it ends.

#include <QElapsedTimer>
#include <QFile>
#include <QSslSocket>

#include <gtest/gtest.h>

#include "FeedFixtures.h"
#include "QtPrinters.h"
#include "RecordingView.h"
#include "TlsFixtures.h"
#include "support/HttpServer.h"
#include "support/TestSupport.h"
#include "support/WrittenDatabase.h"
#include "update/UpdateDriver.h"

namespace zeft {
namespace {

using test::feedFixture;
using test::HttpAnswer;
using test::HttpServer;
using test::readFile;
using test::RecordingView;
using test::writeFile;

// Short, so that the slow servers cost a second each instead of ten.
constexpr FetchSettings kFetch{kFeedsInFlight, 1};

const QByteArray kVictimCfg =
    test::databaseCfgRecord(QStringLiteral("VICTIM"), QStringLiteral("Old victim"));
const QByteArray kNextCfg =
    test::databaseCfgRecord(QStringLiteral("NEXT"), QStringLiteral("Old next"));

// A feed whose one item holds `size` bytes of text that packs about 2:1, gzip-packed: the
// network library takes it for a plain large answer, not for a bomb.
QByteArray packedLargeFeed(qsizetype size) {
    return HttpServer::gzip("<rss><channel><title>Large</title><item><title>Huge</title>"
                            "<description>" +
                                test::feedLikeText(size) + "</description></item></channel></rss>",
                            1);
}

// A few hundred kilobytes that unpack to 64 MiB of items.
QByteArray packedBomb() {
    return HttpServer::gzip(
        "<rss><channel><title>Bomb</title>" +
        QByteArray("<item><title>Boom</title></item>\n").repeated(2 * kMaxAnswerBytes / 32) +
        "</channel></rss>");
}

HttpAnswer gzipped(const QByteArray& wire) {
    HttpAnswer answer;
    answer.body = wire;
    answer.headers = {{"Content-Encoding", "gzip"}, {"Content-Type", "application/rss+xml"}};
    return answer;
}

class HostileServerTest : public ::testing::Test {
protected:
    struct Case {
        QString name;
        QString url;
    };

    void SetUp() override {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
        server.serve("/good", feedFixture("rss2_two_items.xml"));
    }

    // Every hostile answer, served; each one would rebuild the database if it were taken for a
    // document, because each carries (or begins) a feed with a channel title.
    QList<Case> hostileCases() {
        const HttpAnswer feed = feedFixture("rss2_one_item.xml");
        QList<Case> cases;
        auto add = [&](HttpServer& on, const char* name, const HttpAnswer& answer) {
            const QByteArray path = "/" + QByteArray(name).replace(' ', '-');
            on.serve(path, answer);
            cases.append({QString::fromLatin1(name), on.url(QString::fromLatin1(path))});
        };

        HttpAnswer trickle = feed;
        trickle.trickleIntervalMs = 1000;
        add(server, "a byte a second", trickle);
        HttpAnswer silent = feed;
        silent.delayMs = 60000;
        add(server, "no answer at all", silent);
        HttpAnswer endless = feed;
        endless.body = "<rss><channel><title>Endless</title>\n";
        endless.endless = true;
        add(server, "an endless body", endless);
        static const QByteArray large = packedLargeFeed(kMaxAnswerBytes);
        add(server, "a packed body past the size limit", gzipped(large));
        static const QByteArray bomb = packedBomb();
        add(server, "a decompression bomb", gzipped(bomb));
        // The whole document arrives packed and the HTTP framing is complete, but the packed
        // stream stops short of its end: without its trailer, or in the middle.
        HttpAnswer packedCut = gzipped(HttpServer::gzip(feed.body).chopped(8));
        add(server, "a packed body without its trailer", packedCut);
        packedCut = gzipped(HttpServer::gzip(feed.body));
        packedCut.body.truncate(packedCut.body.size() * 3 / 4);
        packedCut.chunkBytes = 50;
        add(server, "a packed body cut short in chunks", packedCut);
        HttpAnswer cut = feedFixture("rss2_two_items.xml");
        // The channel and its first item arrive; the second never does.
        cut.closeAfterBodyBytes = cut.body.indexOf("<item><title>Beta");
        add(server, "closed in the middle of the body", cut);
        for (const int status : {304, 404, 500}) {
            HttpAnswer refused = feed;
            refused.status = status;
            add(server, QByteArray::number(status).constData(), refused);
        }
        HttpAnswer html;
        html.body = "<!DOCTYPE html>\n<html><head><title>Welcome</title></head>\n"
                    "<body><h1>Welcome</h1><p>Our news moved.</p></body></html>\n";
        html.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        add(server, "an html page", html);

        server.redirect("/redirect-loop", "/redirect-loop");
        cases.append(
            {QStringLiteral("a redirect loop"), server.url(QStringLiteral("/redirect-loop"))});
        server.serve("/feed", feed);
        server.redirect("/to-ftp",
                        QStringLiteral("ftp://127.0.0.1:%1/feed").arg(server.port()).toLatin1());
        cases.append({QStringLiteral("a redirect to ftp"), server.url(QStringLiteral("/to-ftp"))});
        secure->redirect("/to-http", server.url(QStringLiteral("/feed")).toLatin1());
        cases.append(
            {QStringLiteral("https redirected to http"), secure->url(QStringLiteral("/to-http"))});
        selfSigned->serve("/feed", feed);
        cases.append({QStringLiteral("a certificate that does not verify"),
                      selfSigned->url(QStringLiteral("/feed"))});
        return cases;
    }

    // VICTIM has old files of every kind; NEXT has none yet.
    void seedBbs() {
        writeFile(bbs.configDir() + QStringLiteral("/DATABASE.CFG"), kVictimCfg + kNextCfg);
        writeFile(bbs.dataDir() + QStringLiteral("/DBSEQ.DAT"), QByteArray(4, '\0'));
        for (const char* extension : {".DAT", ".BIN", ".QSC"}) {
            const QString suffix = QString::fromLatin1(extension);
            writeFile(victimFile(suffix), QByteArray("old VICTIM") + extension);
            QFile::remove(bbs.databaseDir() + QStringLiteral("/NEXT") + suffix);
        }
    }
    QString victimFile(const QString& extension) const {
        return bbs.databaseDir() + QStringLiteral("/VICTIM") + extension;
    }

    // After an update of hostile feeds into VICTIM and then the good feed into NEXT.
    // `closed`: whether every connection must have been closed by now.
    void expectOnlyNextRebuilt(const QString& name, const RecordingView& view, bool closed = true) {
        const std::string row = name.toStdString();
        for (const char* extension : {".DAT", ".BIN", ".QSC"})
            EXPECT_TRUE(readFile(victimFile(QString::fromLatin1(extension))) ==
                        QByteArray("old VICTIM") + extension)
                << row << " " << extension;
        const QByteArray cfg = readFile(bbs.configDir() + QStringLiteral("/DATABASE.CFG"));
        EXPECT_TRUE(cfg.left(test::kCfgRecordSize) == kVictimCfg) << row;
        EXPECT_EQ(test::databaseTitles(cfg),
                  QStringList({QStringLiteral("Old victim"), QStringLiteral("First Feed")}))
            << row;
        const auto next = test::readWritten(bbs.databaseDir(), QStringLiteral("NEXT"));
        EXPECT_EQ(test::subjects(next),
                  QStringList({QStringLiteral("Beta"), QStringLiteral("Alpha")}))
            << row;
        EXPECT_EQ(view.status, QStringLiteral("Finished")) << row;
        // A server that answers badly is no failure of the program.
        EXPECT_EQ(bbs.errorLogLines(), QStringList()) << row;
        // Nothing is left running: every connection was closed, by one side or the other.
        for (const HttpServer* each : {&server, secure.get(), selfSigned.get()})
            EXPECT_TRUE(!closed || each->waitUntilIdle()) << row;
    }

    test::TempBbs bbs;
    HttpServer server;
    std::unique_ptr<HttpServer> secure = test::newTlsServer();
    std::unique_ptr<HttpServer> selfSigned = test::newTlsServer(QStringLiteral("selfsigned"));
    // The authority is trusted: the certificate that fails, fails on its own account.
    test::TrustedTestAuthority trust;
};

TEST_F(HostileServerTest, EachLeavesItsDatabaseAndTheNextFeedIsRebuilt) {
    for (const Case& hostile : hostileCases()) {
        seedBbs();
        test::writeFeedList(bbs, {hostile.url + QStringLiteral(",VICTIM"),
                                  server.url(QStringLiteral("/good")) + QStringLiteral(",NEXT")});
        RecordingView view;
        EXPECT_FALSE(UpdateFeeds(view, kFetch)) << hostile.name.toStdString();
        expectOnlyNextRebuilt(hostile.name, view);
    }
}

TEST_F(HostileServerTest, AllAtOnceInOneUpdate) {
    // Eight requests in flight at a time: the hostile servers meet each other, and the good feed
    // comes last.
    seedBbs();
    QStringList entries;
    for (const Case& hostile : hostileCases())
        entries.append(hostile.url + QStringLiteral(",VICTIM"));
    entries.append(server.url(QStringLiteral("/good")) + QStringLiteral(",NEXT"));
    test::writeFeedList(bbs, entries);
    RecordingView view;
    EXPECT_FALSE(UpdateFeeds(view, kFetch));
    expectOnlyNextRebuilt(QStringLiteral("all at once"), view);
    EXPECT_GE(server.maxRequestsInFlight(), 2);
}

TEST_F(HostileServerTest, HeaderLinesWithoutEndCostNoMoreThanTheTimeLimit) {
    // The server sends header lines as fast as they are read. The network library reads them in
    // one go for as long as they come, so it cannot even be told to give up; the feeds are given
    // up at the time limit, all together, and the update waits for nothing after that.
    HttpAnswer flood;
    flood.headerFlood = true;
    for (const int floods : {1, 3}) {
        const QString row = QStringLiteral("%1 header floods").arg(floods);
        QStringList entries;
        for (int i = 0; i < floods; ++i) {
            const QByteArray path =
                "/flood" + QByteArray::number(floods) + "-" + QByteArray::number(i);
            server.serve(path, flood);
            entries.append(server.url(QString::fromLatin1(path)) + QStringLiteral(",VICTIM"));
        }
        entries.append(server.url(QStringLiteral("/good")) + QStringLiteral(",NEXT"));
        seedBbs();
        test::writeFeedList(bbs, entries);
        RecordingView view;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(UpdateFeeds(view, kFetch)) << row.toStdString();
        // The time limit and a wide margin for the update's own work on a loaded machine (tests
        // run beside each other under the sanitizers), still short of the five seconds that
        // waiting for the network library cost for each feed.
        EXPECT_LT(clock.elapsed(), kFetch.timeLimit * 1000 + 4500) << row.toStdString();
        // The network library goes on reading the header lines until this server stops.
        expectOnlyNextRebuilt(row, view, false);
    }
}

} // namespace
} // namespace zeft
