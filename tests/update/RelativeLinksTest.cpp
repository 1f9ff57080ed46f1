// A feed that writes its links relative to itself ("/2025/08/26/release/") reaches the callers
// with links they can follow: read against the address the document finally came from, after
// the redirects on the way, not against the address in the feed list.

#include <gtest/gtest.h>

#include "FeedFixtures.h"
#include "RecordingView.h"
#include "support/HttpServer.h"
#include "support/TestSupport.h"
#include "support/WrittenDatabase.h"
#include "update/UpdateDriver.h"

namespace zeft {
namespace {

using test::HttpAnswer;
using test::HttpServer;
using test::readFile;
using test::TempBbs;
using test::writeFile;

TEST(RelativeLinks, AreReadAgainstTheAddressAfterRedirects) {
    TempBbs bbs;
    HttpServer server;
    HttpAnswer feed;
    feed.body = test::readFixture(QStringLiteral("content/rss2_relative_item_links.xml"));
    feed.headers = {{"Content-Type", "application/rss+xml; charset=utf-8"}};
    server.serve("/ferry/notices/rss.xml", feed);
    // The feed moved twice; the list still names its first home.
    server.redirect("/rss", server.url(QStringLiteral("/feeds/ferry")).toLatin1(), 301);
    server.redirect("/feeds/ferry",
                    server.url(QStringLiteral("/ferry/notices/rss.xml")).toLatin1());
    writeFile(bbs.configDir() + QStringLiteral("/DATABASE.CFG"),
              test::databaseCfgRecord(QStringLiteral("FERRY"), QStringLiteral("Old")));
    writeFile(bbs.dataDir() + QStringLiteral("/DBSEQ.DAT"), QByteArray(4, '\0'));
    test::writeFeedList(bbs, {server.url(QStringLiteral("/rss")) + QStringLiteral(",FERRY")});
    test::RecordingView view;

    ASSERT_TRUE(UpdateFeeds(view));

    const QString site = server.url(QString());
    const QString head = QStringLiteral("Feed: Quayside Ferry Notices\r\nFeed Link: ") + site +
                         QStringLiteral("/\r\n---\r\n\r\n");
    const QString tail = QStringLiteral("\r\n\r\n---\r\nZEFT v1.5.061206\r\n");
    // The last item first. A guid standing in for a link is no address and stays as written.
    const QStringList expected = {
        head +
            "Title: Fares from September\r\n\r\nLink: fares-2025-09\r\n\r\n"
            "Return fares rise by 20p." +
            tail,
        head +
            "Title: Pier webcam\r\n\r\nLink: http://cams.quayside.example/north-pier\r\n\r\n"
            "The north pier camera is back online." +
            tail,
        head +
            "Title: Morning sailing cancelled\r\n\r\nDate: Fri, 22 Aug 2025 06:05:00 +0100\r\n"
            "Link: " +
            site +
            "/ferry/notices/notices/cancelled.html?day=2025-08-22#north\r\n\r\n"
            "The 06:40 from the north pier is cancelled because of fog." +
            tail,
        head +
            "Title: Release of the autumn timetable\r\n\r\nDate: Tue, 26 Aug 2025 07:30:00 "
            "+0100\r\nLink: " +
            site +
            "/2025/08/26/release/\r\n\r\nThe autumn timetable starts on the first of October." +
            tail,
    };
    const QList<test::WrittenMessage> messages =
        test::readWritten(bbs.databaseDir(), QStringLiteral("FERRY"));
    ASSERT_EQ(messages.size(), expected.size());
    for (qsizetype i = 0; i < messages.size(); ++i)
        EXPECT_EQ(QString::fromLatin1(messages.at(i).text), expected.at(i)) << i;
}

} // namespace
} // namespace zeft
