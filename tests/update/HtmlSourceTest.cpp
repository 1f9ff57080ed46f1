/*
 * Checks the program's feed download code against a local HTTP server run inside the test. The
 * download calls covered are GetHtmlSource, GetUrl, completeFeedUrl and the split start-then-wait
 * PendingHtmlSource. Each test registers answers or redirects on the server by path, fetches, and
 * then checks both what the client returned and what the server recorded: requests, hits, TLS
 * attempts and body bytes sent. Most cases go through the small fetch helper, which fixes every
 * argument but the address, time limit, method and body. GetUrl tests call resetRunState first, so
 * no run state from an earlier test carries into them.
 */
#include "update/HtmlSource.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "FeedFixtures.h"
#include "QtPrinters.h"
#include "TlsFixtures.h"
#include "common/CodePage.h"
#include "common/RunState.h"
#include "support/HttpServer.h"
#include "support/TestSupport.h"
#include "update/AnswerText.h"
#include "update/FeedFetch.h"

namespace zeft {
namespace {

using test::HttpAnswer;
using test::HttpServer;

// Gathers the outputs GetHtmlSource writes through its reference parameters and its return value,
// so table-driven tests can compare them row by row.
struct Outcome {
    bool ok = false;
    QString result;
    int errorNumber = 0;
    QString errorDescription;
};

// Calls GetHtmlSource without XML checking, with a time limit of five seconds and GET by default,
// and with a fixed agent string. Only the address, limit, method and body vary between callers.
Outcome fetch(const QString& url, int timeLimit = 5, const QString& method = QStringLiteral("GET"),
              const QByteArray& body = {}) {
    Outcome out;
    out.ok =
        GetHtmlSource(url, out.result, method, body, QString(), QString(), false, out.errorNumber,
                      out.errorDescription, timeLimit, false, QStringLiteral("ZEFT/1.5.061206"));
    return out;
}

// Builds a plain answer with the given body and status, leaving every other HttpAnswer setting at
// its default.
HttpAnswer answerWith(const QByteArray& body, int status = 200) {
    HttpAnswer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

// The program's own GetUrl sends a GET carrying a fixed If-Modified-Since value and a User-Agent
// made from the agent string plus the system name. The test checks that exactly one request
// reaches the server.
TEST(GetUrl, SendsTheTwoHeadersOfTheProgram) {
    resetRunState();
    HttpServer server;
    HttpAnswer answer = answerWith("<rss/>");
    // The agent is the same prefix fetch passes, followed by GetOSVersionName in parentheses, so
    // the system name must match here byte for byte.
    const QByteArray agent = "ZEFT/1.5.061206 (compatible; " + GetOSVersionName().toLatin1() + ")";
    answer.requiredHeaders = {{"If-Modified-Since", "Sat, 1 Jan 2000 00:00:00 GMT"},
                              {"User-Agent", agent}};
    server.serve("/feed", answer);

    EXPECT_EQ(GetUrl(server.url(QStringLiteral("/feed"))), QStringLiteral("<rss/>"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().at(0).method, QByteArray("GET"));
}

// On Linux the name is "Linux " followed by the kernel's major and minor numbers. The checks skip
// that comparison on other kernels but still run the bracket check.
TEST(GetOSVersionName, NamesTheKernelTypeAndMajorMinorVersion) {
    const QString name = GetOSVersionName();
    if (QSysInfo::kernelType() == QLatin1String("linux")) {
        const QStringList version = QSysInfo::kernelVersion().split(QLatin1Char('.'));
        ASSERT_GE(version.size(), 2);
        // "6.1.0-18-amd64" gives "Linux 6.1".
        QString minor = version.at(1);
        // Trailing non-digits are dropped from the minor part. For example, "6.8+" splits into "6"
        // and "8+", and the loop leaves "8".
        while (!minor.isEmpty() && !minor.back().isDigit())
            minor.chop(1);
        EXPECT_EQ(name, QStringLiteral("Linux ") + version.at(0) + QLatin1Char('.') + minor);
    }
    // The name sits inside the parentheses of the User-Agent, so a ')' in it would end that
    // bracket early.
    EXPECT_FALSE(name.contains(QLatin1Char(')')));
}

// Only 2xx counts as success. 300 and 304 are refused as well, even though 304 answers the
// If-Modified-Since header GetUrl sends.
TEST(GetHtmlSource, AcceptsOnlyTheSuccessRange) {
    struct Row {
        const char* name;
        int status;
        bool ok;
    };
    const Row rows[] = {
        {"200", 200, true},  {"203", 203, true},  {"299", 299, true},  {"304", 304, false},
        {"404", 404, false}, {"500", 500, false}, {"300", 300, false},
    };
    HttpServer server;
    for (const Row& row : rows) {
        const QByteArray path = "/status/" + QByteArray(row.name);
        server.serve(path, answerWith("<rss>body</rss>", row.status));
        const Outcome out = fetch(server.url(QString::fromLatin1(path)));
        EXPECT_EQ(out.ok, row.ok) << row.name;
        EXPECT_EQ(out.result, row.ok ? QStringLiteral("<rss>body</rss>") : QString()) << row.name;
        // A refused status is not a failure of the request: the error outputs stay clear.
        EXPECT_EQ(out.errorNumber, 0) << row.name;
        EXPECT_EQ(out.errorDescription, QString()) << row.name;
    }
}

TEST(GetHtmlSource, EmptyUrlMakesNoRequest) {
    HttpServer server;
    // A null address and one made only of spaces are both treated as empty. Each gives error -1
    // with a fixed description and never reaches the network.
    for (const QString& url : {QString(), QStringLiteral("   ")}) {
        const Outcome out = fetch(url);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.errorNumber, -1);
        EXPECT_EQ(out.errorDescription, QStringLiteral("No valid URL specified"));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(GetHtmlSource, ServerSilentPastTheTimeLimitIsAFailure) {
    HttpServer server;
    HttpAnswer slow = answerWith("<rss/>");
    slow.delayMs = 4000;
    server.serve("/slow", slow);
    // A one-second limit against an answer delayed by 4000 ms must end in kErrorTimedOut with no
    // partial result.
    const Outcome out = fetch(server.url(QStringLiteral("/slow")), 1);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.errorNumber, kErrorTimedOut);
    EXPECT_EQ(out.result, QString());
}

TEST(GetHtmlSource, WindowSystemRunsWhileItWaits) {
    HttpServer server;
    HttpAnswer slow = answerWith("<rss/>");
    slow.delayMs = 300;
    server.serve("/slow", slow);
    bool eventRan = false;
    // The zero-delay timer can only fire if the fetch keeps processing events while it waits. A
    // blocking wait would leave eventRan false.
    QTimer::singleShot(0, [&] { eventRan = true; });
    EXPECT_TRUE(fetch(server.url(QStringLiteral("/slow"))).ok);
    EXPECT_TRUE(eventRan);
}

TEST(GetHtmlSource, SendsMethodAndBody) {
    HttpServer server;
    server.serve("/post", answerWith("done"));
    const Outcome out =
        fetch(server.url(QStringLiteral("/post")), 5, QStringLiteral(" post "), "a=1&b=2");
    EXPECT_TRUE(out.ok);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().at(0).method, QByteArray("POST"));
    EXPECT_EQ(server.requests().at(0).body, QByteArray("a=1&b=2"));
}

TEST(GetHtmlSource, AsXmlDocumentAcceptsOnlyWellFormedAnswers) {
    HttpServer server;
    server.serve("/good", answerWith("<rss><channel/></rss>"));
    // The "/bad" answer leaves channel unclosed, so it is not well-formed XML.
    server.serve("/bad", answerWith("<rss><channel></rss>"));
    for (const auto& [path, ok] : {std::pair{"/good", true}, std::pair{"/bad", false}}) {
        QString result;
        int number = 0;
        QString description;
        // The seventh argument asks for the answer to be checked as XML. An empty method string
        // still has to make a working request here.
        EXPECT_EQ(GetHtmlSource(server.url(QString::fromLatin1(path)), result, QString(), {},
                                QString(), QString(), true, number, description, 5, false,
                                QString()),
                  ok)
            << path;
        // On success the result is filled and the description left empty; on an XML failure it is
        // the other way round.
        EXPECT_EQ(result.isEmpty(), !ok) << path;
        EXPECT_EQ(description.isEmpty(), ok) << path;
    }
}

// Sets proxy variables for as long as it lives; the loopback server stands in for the proxy.
class ScopedProxyEnvironment {
public:
    // Sets http_proxy and no_proxy for the process. The destructor calls a test helper that clears
    // the proxy variables rather than restoring earlier values.
    ScopedProxyEnvironment(const QByteArray& httpProxy, const QByteArray& noProxy) {
        qputenv("http_proxy", httpProxy);
        qputenv("no_proxy", noProxy);
    }
    ~ScopedProxyEnvironment() { test::clearProxyEnvironment(); }
};

TEST(GetHtmlSource, UsesTheProxyOfTheEnvironment) {
    HttpServer proxy;
    // A proxy is asked for the whole address; the host itself is never contacted.
    proxy.serve("http://feeds.invalid/rss", answerWith("<rss>via proxy</rss>"));
    proxy.serve("/direct", answerWith("<rss>direct</rss>"));
    // The server's address with an empty path serves as the proxy address. Loopback names are
    // listed in no_proxy.
    ScopedProxyEnvironment environment(proxy.url(QString()).toLatin1(), "localhost,127.0.0.1");

    EXPECT_EQ(fetch(QStringLiteral("http://feeds.invalid/rss")).result,
              QStringLiteral("<rss>via proxy</rss>"));
    // The proxied request is recorded under its absolute address, which is how a proxy is asked
    // for it.
    EXPECT_EQ(proxy.hits("http://feeds.invalid/rss"), 1);
    // no_proxy names the loopback address: that request goes straight to the server.
    EXPECT_EQ(fetch(proxy.url(QStringLiteral("/direct"))).result,
              QStringLiteral("<rss>direct</rss>"));
    ASSERT_EQ(proxy.requests().size(), 2);
    // The second request was sent directly, so its target is a plain path rather than a full
    // address.
    EXPECT_EQ(proxy.requests().at(1).target, QByteArray("/direct"));
}

TEST(GetHtmlSource, BodyBrokenOffIsAFailure) {
    HttpServer server;
    HttpAnswer broken = answerWith(QByteArray(4000, 'x'));
    // The server closes the connection after 1000 of the 4000 body bytes, so the shortened body
    // must not be returned as a result.
    broken.closeAfterBodyBytes = 1000;
    server.serve("/broken", broken);
    const Outcome out = fetch(server.url(QStringLiteral("/broken")));
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.errorNumber, 0);
    EXPECT_EQ(out.result, QString());
}

TEST(GetUrl, CutsAtNulAndTrimsOnlySpaces) {
    resetRunState();
    struct Row {
        const char* name;
        QByteArray body;
        QString expected;
    };
    const Row rows[] = {
        {"nul", QByteArray("<rss>ab\0cd</rss>", 16), QStringLiteral("<rss>ab")},
        {"spaces", "   <rss/>\r\n  ", QStringLiteral("<rss/>\r\n")},
        {"tabs kept", "\t<rss/>\t", QStringLiteral("\t<rss/>\t")},
    };
    HttpServer server;
    for (const Row& row : rows) {
        // Test names become paths, with spaces replaced by dashes.
        const QByteArray path = "/" + QByteArray(row.name).replace(' ', '-');
        server.serve(path, answerWith(row.body));
        EXPECT_EQ(GetUrl(server.url(QString::fromLatin1(path))), row.expected) << row.name;
    }
}

TEST(CompleteFeedUrl, PutsHttpInFrontOfEverythingButHttpAndHttps) {
    struct Row {
        const char* input;
        const char* expected;
    };
    const Row rows[] = {
        {"example.org/rss", "http://example.org/rss"},
        {"  http://example.org/rss  ", "http://example.org/rss"},
        {"HTTP://example.org/rss", "HTTP://example.org/rss"},
        {"https://example.org/rss", "https://example.org/rss"},
        {"HtTpS://example.org/rss", "HtTpS://example.org/rss"},
        {"ftp://example.org/rss", "http://ftp://example.org/rss"},
        {"file:///etc/passwd", "http://file:///etc/passwd"},
        {"feed://example.org/rss", "http://feed://example.org/rss"},
        {"httpx://example.org", "http://httpx://example.org"},
        {"", "http://"},
        {"a.org/x%2cy", "http://a.org/x%2cy"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(completeFeedUrl(QString::fromLatin1(row.input)),
                  QString::fromLatin1(row.expected))
            << row.input;
}

TEST(GetUrl, FetchesWithoutSchemeOverHttpAndHttpsAsWritten) {
    resetRunState();
    HttpServer server;
    server.serve("/feed", answerWith("<rss/>"));
    // An address with no scheme at all, of the form host:port/path.
    const QString hostAndPath = QStringLiteral("127.0.0.1:%1/feed").arg(server.port());

    // The address without a scheme is completed to http and fetched, as the single hit on /feed
    // confirms.
    EXPECT_EQ(GetUrl(hostAndPath), QStringLiteral("<rss/>"));
    EXPECT_EQ(server.hits("/feed"), 1);

    // https is asked for as written: the plain server sees a TLS handshake, not a request.
    EXPECT_EQ(GetUrl(QStringLiteral("HTTPS://") + hostAndPath), QString());
    EXPECT_EQ(server.tlsAttempts(), 1);
    // Still one hit, so the https attempt never turned into a plain request.
    EXPECT_EQ(server.hits("/feed"), 1);

    EXPECT_EQ(GetUrl(QStringLiteral("")), QString());
    // Local files are never read, neither through the feed address nor asked for directly.
    const QString localFile =
        QStringLiteral("file://") + test::fixturePath(QStringLiteral("update/tls/ca.pem"));
    // A file address gets no completion through GetUrl, and a direct GetHtmlSource call refuses it
    // with kErrorSchemeRefused instead of reading the file.
    EXPECT_EQ(GetUrl(localFile), QString());
    const Outcome direct = fetch(localFile);
    EXPECT_FALSE(direct.ok);
    EXPECT_EQ(direct.errorNumber, kErrorSchemeRefused);
}

TEST(GetHtmlSource, FollowsUpToFiveRedirectsOverHttpOnly) {
    HttpServer server;
    server.serve("/end", answerWith("<rss/>"));
    // /a1 -> /a2 -> ... -> /a5 -> /end is five redirects; /b1 .. /b6 one more.
    for (int i = 1; i <= 5; ++i) {
        const QByteArray next = i == 5 ? "/end" : "/a" + QByteArray::number(i + 1);
        // Even steps answer 301 and odd steps 302, so both redirect statuses are followed.
        server.redirect("/a" + QByteArray::number(i), next, i % 2 == 0 ? 301 : 302);
    }
    for (int i = 1; i <= 6; ++i) {
        const QByteArray next = i == 6 ? "/end" : "/b" + QByteArray::number(i + 1);
        server.redirect("/b" + QByteArray::number(i), next);
    }
    server.redirect("/to-ftp", "ftp://127.0.0.1/feed");
    server.redirect("/to-file",
                    "file://" + test::fixturePath(QStringLiteral("update/tls/ca.pem")).toUtf8());

    const Outcome five = fetch(server.url(QStringLiteral("/a1")));
    EXPECT_TRUE(five.ok);
    EXPECT_EQ(five.result, QStringLiteral("<rss/>"));

    const Outcome six = fetch(server.url(QStringLiteral("/b1")));
    EXPECT_FALSE(six.ok);
    // The six-step chain fails before reaching /end, so the one hit on /end comes from the
    // five-step chain.
    EXPECT_EQ(server.hits("/end"), 1);

    // Redirects to ftp and to a local file are both refused, leaving an empty result.
    for (const char* path : {"/to-ftp", "/to-file"}) {
        const Outcome out = fetch(server.url(QString::fromLatin1(path)));
        EXPECT_FALSE(out.ok) << path;
        EXPECT_EQ(out.result, QString()) << path;
    }
    // A feed's relative links are read against where it finally came from.
    const auto pending = startFeedFetch(server.url(QStringLiteral("/a1")));
    EXPECT_EQ(feedDocument(*pending).url, server.url(QStringLiteral("/end")));
}

// Each encoding is removed once and only once. A gzip body inside gzip comes back still packed one
// level, and an unlabelled gzip body comes back as sent.
TEST(GetHtmlSource, DecompressesGzipAndDeflateExactlyOnce) {
    HttpServer server;
    const QByteArray feed = "<rss><channel><title>Packed</title></channel></rss>";
    const QByteArray packedTwice = HttpServer::gzip(feed);
    const QByteArray rest = "\n<!-- served in two parts -->\n";
    struct Row {
        const char* name;
        QByteArray encoding;
        QByteArray wire;
        QByteArray expected;
        // Zero sends the body whole with its length; a positive value sends it in chunks of that
        // many bytes.
        int chunkBytes = 0;
    };
    const Row rows[] = {
        {"gzip", "gzip", HttpServer::gzip(feed), feed},
        {"deflate", "deflate", HttpServer::deflate(feed), feed},
        {"x-gzip", "x-gzip", HttpServer::gzip(feed), feed},
        // Bare deflate data without the zlib header and checksum, as some servers send it.
        {"bare deflate", "deflate", HttpServer::deflate(feed).mid(2).chopped(4), feed},
        {"two gzip members", "gzip", HttpServer::gzip(feed) + HttpServer::gzip(rest), feed + rest},
        {"gzip in chunks", "gzip", HttpServer::gzip(feed), feed, 7},
        // A gzip file served with Content-Encoding gzip arrives as the gzip file.
        {"gzip of gzip", "gzip", HttpServer::gzip(packedTwice), packedTwice},
        {"no encoding", "", packedTwice, packedTwice},
    };
    for (const Row& row : rows) {
        const QByteArray path = "/" + QByteArray(row.name).replace(' ', '-');
        HttpAnswer answer = answerWith(row.wire);
        if (!row.encoding.isEmpty())
            answer.headers = {{"Content-Encoding", row.encoding}};
        answer.chunkBytes = row.chunkBytes;
        // The program asks for exactly the two packings it unpacks.
        answer.requiredHeaders = {{"Accept-Encoding", "gzip, deflate"}};
        server.serve(path, answer);
        const Outcome out = fetch(server.url(QString::fromLatin1(path)));
        EXPECT_TRUE(out.ok) << row.name << ": " << out.errorDescription.toStdString();
        // Expected text goes through the same BytesToText conversion the result does, so only the
        // unpacking is being compared.
        EXPECT_EQ(out.result, BytesToText(row.expected)) << row.name;
    }
}

TEST(GetHtmlSource, PackedBodyWhoseStreamDoesNotEndProperlyIsAFailure) {
    // Long enough that half of it already holds the channel and several whole items.
    QByteArray feed = "<rss version=\"2.0\"><channel><title>Cut</title>\n";
    for (int item = 0; item < 40; ++item)
        feed += "<item><title>Item " + QByteArray::number(item) + "</title><description>" +
                test::feedLikeText(400) + "</description></item>\n";
    feed += "</channel></rss>\n";
    const QByteArray gz = HttpServer::gzip(feed);
    const QByteArray zlib = HttpServer::deflate(feed);
    QByteArray wrongChecksum = gz;
    // In a gzip stream the last 8 bytes are the CRC-32 followed by the length. Flipping the low
    // bit of the first CRC byte leaves the stream complete but failing its check, which should
    // give kErrorPackingDamaged rather than kErrorPackingCutOff.
    wrongChecksum[wrongChecksum.size() - 8] = char(wrongChecksum.at(wrongChecksum.size() - 8) ^ 1);

    struct Row {
        const char* name;
        QByteArray encoding;
        QByteArray wire; // sent whole, with its Content-Length or in chunks
        int chunkBytes;
        int errorNumber;
    };
    const Row rows[] = {
        {"gzip without its trailer", "gzip", gz.chopped(8), 0, kErrorPackingCutOff},
        {"gzip cut in the middle", "gzip", gz.left(gz.size() / 2), 0, kErrorPackingCutOff},
        {"gzip cut in the middle, chunked", "gzip", gz.left(gz.size() / 2), 1000,
         kErrorPackingCutOff},
        {"deflate without its checksum", "deflate", zlib.chopped(4), 0, kErrorPackingCutOff},
        {"deflate cut in the middle, chunked", "deflate", zlib.left(zlib.size() / 2), 1000,
         kErrorPackingCutOff},
        {"gzip with a wrong checksum", "gzip", wrongChecksum, 0, kErrorPackingDamaged},
        {"gzip that is not packed", "gzip", feed, 0, kErrorPackingDamaged},
    };
    HttpServer server;
    for (const Row& row : rows) {
        // Commas are replaced as well as spaces, since some row names contain them.
        const QByteArray path = "/" + QByteArray(row.name).replace(' ', '-').replace(',', '-');
        HttpAnswer answer = answerWith(row.wire);
        answer.headers = {{"Content-Encoding", row.encoding}};
        answer.chunkBytes = row.chunkBytes;
        server.serve(path, answer);
        const Outcome out = fetch(server.url(QString::fromLatin1(path)));
        EXPECT_FALSE(out.ok) << row.name;
        EXPECT_EQ(out.errorNumber, row.errorNumber)
            << row.name << ": " << out.errorDescription.toStdString();
        EXPECT_EQ(out.result, QString()) << row.name;
    }
}

// A feed of `size` bytes whose items repeat one another, as the items of many real feeds nearly
// do: gzip packs it far better than 40:1.
QByteArray repetitiveFeed(qsizetype size) {
    // Pads the repeated items with spaces so the feed is exactly size bytes.
    const QByteArray head = "<rss version=\"2.0\"><channel><title>Notices</title>\n";
    const QByteArray item = "<item><title>Harbour notice</title><description>The harbour office "
                            "is open from nine to five.</description></item>\n";
    const QByteArray tail = "</channel></rss>\n";
    // Head and tail here are 51 and 17 bytes and each item 115. For a size of 1000, (1000 − 68) /
    // 115 gives 8 items of 920 bytes, and 12 bytes of padding make up the rest.
    const qsizetype items = (size - head.size() - tail.size()) / item.size();
    const qsizetype padding = size - head.size() - tail.size() - items * item.size();
    return head + item.repeated(items) + QByteArray(padding, ' ') + tail;
}

// Only the unpacked size is limited, however small the packed body is. A body of exactly
// kMaxAnswerBytes passes, and one byte more fails with kErrorTooLarge.
TEST(GetHtmlSource, PackedBodyIsTakenUpToTheSizeLimitHoweverWellItPacks) {
    constexpr qint64 kMiB = 1024 * 1024;
    struct Row {
        const char* name;
        qint64 size;
        bool deflate;
        bool ok;
    };
    const Row rows[] = {
        {"11 MiB gzip", 11 * kMiB, false, true},
        {"11 MiB deflate", 11 * kMiB, true, true},
        {"31 MiB gzip", 31 * kMiB, false, true},
        {"32 MiB gzip", kMaxAnswerBytes, false, true},
        {"one byte past the limit", kMaxAnswerBytes + 1, false, false},
        {"33 MiB gzip", 33 * kMiB, false, false},
    };
    HttpServer server;
    for (const Row& row : rows) {
        const QByteArray path = "/" + QByteArray(row.name).replace(' ', '-');
        const QByteArray feed = repetitiveFeed(row.size);
        HttpAnswer answer =
            answerWith(row.deflate ? HttpServer::deflate(feed) : HttpServer::gzip(feed));
        answer.headers = {{"Content-Encoding", row.deflate ? "deflate" : "gzip"}};
        server.serve(path, answer);
        // The time limit is raised to 60 seconds so that unpacking tens of megabytes is not cut
        // off by time.
        const Outcome out = fetch(server.url(QString::fromLatin1(path)), 60);
        EXPECT_EQ(out.ok, row.ok) << row.name << ": " << out.errorDescription.toStdString();
        if (row.ok)
            EXPECT_EQ(out.result.size(), row.size) << row.name;
        else
            EXPECT_EQ(out.errorNumber, kErrorTooLarge) << row.name;
    }
}

TEST(GetHtmlSource, BodyOverTheSizeLimitAfterDecompressionIsAFailure) {
    HttpServer server;
    const QByteArray atLimit = test::feedLikeText(kMaxAnswerBytes);
    // The passing body is exactly kMaxAnswerBytes once unpacked, and "/too-big" is the same text
    // with one byte more.
    HttpAnswer fits = answerWith(HttpServer::gzip(atLimit, 1));
    fits.headers = {{"Content-Encoding", "gzip"}};
    server.serve("/fits", fits);
    HttpAnswer tooBig = answerWith(HttpServer::gzip(atLimit + "a", 1));
    tooBig.headers = {{"Content-Encoding", "gzip"}};
    server.serve("/too-big", tooBig);
    // A few kilobytes on the wire that would unpack to 64 MiB.
    HttpAnswer bomb = answerWith(HttpServer::gzip(QByteArray(2 * kMaxAnswerBytes, 'a')));
    bomb.headers = {{"Content-Encoding", "gzip"}};
    server.serve("/bomb", bomb);

    const Outcome big = fetch(server.url(QStringLiteral("/too-big")), 60);
    EXPECT_FALSE(big.ok);
    EXPECT_EQ(big.errorNumber, kErrorTooLarge) << big.errorDescription.toStdString();
    EXPECT_EQ(big.result, QString());

    // Only failure and an empty result are checked for the bomb; its error number is not asserted.
    const Outcome burst = fetch(server.url(QStringLiteral("/bomb")), 60);
    EXPECT_FALSE(burst.ok);
    EXPECT_EQ(burst.result, QString());

    const Outcome ok = fetch(server.url(QStringLiteral("/fits")), 60);
    EXPECT_TRUE(ok.ok) << ok.errorDescription.toStdString();
    EXPECT_EQ(ok.result.size(), kMaxAnswerBytes);
}

// Each kind of answer that never finishes must stop at one limit or the other. A slow trickle and
// silence run into the one-second time limit; an endless body runs into the size limit first.
TEST(GetHtmlSource, AnswersThatNeverEndStopAtTheTimeOrSizeLimit) {
    struct Row {
        const char* name;
        HttpAnswer answer;
        int errorNumber;
    };
    HttpAnswer trickle = answerWith("<rss><channel><title>Slow</title></channel></rss>");
    // One piece every second against a one-second limit, so the body cannot be finished in time.
    trickle.trickleIntervalMs = 1000;
    HttpAnswer endless = answerWith("<rss><channel><title>Endless</title>");
    endless.endless = true;
    HttpAnswer silent = answerWith("<rss/>");
    silent.delayMs = 60000;
    const Row rows[] = {
        {"a byte a second", trickle, kErrorTimedOut},
        {"an endless body", endless, kErrorTooLarge},
        {"no answer at all", silent, kErrorTimedOut},
    };
    HttpServer server;
    for (const Row& row : rows) {
        const QByteArray path = "/" + QByteArray(row.name).replace(' ', '-');
        server.serve(path, row.answer);
        const Outcome out = fetch(server.url(QString::fromLatin1(path)), 1);
        EXPECT_FALSE(out.ok) << row.name;
        EXPECT_EQ(out.errorNumber, row.errorNumber) << row.name;
        EXPECT_EQ(out.result, QString()) << row.name;
        // The client let go: the server is not left writing into a connection nobody reads.
        EXPECT_TRUE(server.waitUntilIdle()) << row.name;
    }
    // The endless body was read up to the limit, not much beyond it.
    EXPECT_LT(server.bodyBytesSent("/an-endless-body"), 2 * kMaxAnswerBytes);
}

TEST(PendingHtmlSource, ReadsNoFurtherAheadWhileItsCallerIsBusy) {
    HttpServer server;
    HttpAnswer endless = answerWith("<rss><channel><title>Endless</title>");
    endless.endless = true;
    server.serve("/endless", endless);
    HtmlSourceOptions options;
    options.timeLimit = 5;
    // Constructing the object starts the request. The result is only taken by wait() further down.
    PendingHtmlSource request(server.url(QStringLiteral("/endless")), options);

    // The caller rebuilds another feed and runs no events meanwhile; the network library must not
    // go on filling memory with the answer behind its back. What the connection itself buffers
    // is a few megabytes; reading on would take hundreds in that second.
    QThread::msleep(1000);
    EXPECT_LT(server.bodyBytesSent("/endless"), kMaxAnswerBytes);

    // wait() then reads on up to the size limit, which the endless body always reaches.
    const HtmlSourceAnswer answer = request.wait();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.errorNumber, kErrorTooLarge);
}

TEST(PendingHtmlSource, AnswerThatCameWhileTheCallerWasBusyPastTheLimitIsTaken) {
    HttpServer server;
    server.serve("/feed", answerWith("<rss/>"));
    HtmlSourceOptions options;
    options.timeLimit = 1;
    PendingHtmlSource request(server.url(QStringLiteral("/feed")), options);
    // Another feed kept the caller busy past this request's time limit; the answer itself was
    // there long before.
    ASSERT_TRUE(server.waitForHits("/feed", 1));
    ASSERT_TRUE(server.waitUntilIdle());
    QThread::msleep(1100);
    const HtmlSourceAnswer answer = request.wait();
    EXPECT_TRUE(answer.ok) << answer.errorDescription.toStdString();
    EXPECT_EQ(answer.result, QStringLiteral("<rss/>"));
}

TEST(GetUrl, DecodesByTheAnswersContentType) {
    resetRunState();
    HttpServer server;
    HttpAnswer koi8 = answerWith("<rss>\xF0\xD2\xC9\xD7\xC5\xD4</rss>");
    // The charset is given in quotes inside Content-Type, and the body must be decoded by that
    // charset rather than as UTF-8.
    koi8.headers = {{"Content-Type", "application/rss+xml; charset=\"KOI8-R\""}};
    server.serve("/koi8", koi8);
    EXPECT_EQ(GetUrl(server.url(QStringLiteral("/koi8"))),
              QStringLiteral("<rss>\u041F\u0440\u0438\u0432\u0435\u0442</rss>"));
}

TEST(GetHtmlSource, TextMadeWhileTheAnswerArrivesIsThatOfTheWholeBody) {
    // Long enough to come in several reads, with sequences of every length across their seams.
    QByteArray feed = "<rss>";
    // Each item holds 2-, 3- and 4-byte UTF-8 sequences and is 28 bytes long. Chunk sizes of 1001
    // and 997 are not multiples of 28, so the seams fall at shifting places inside the sequences.
    while (feed.size() < 200 * 1024)
        feed += "<item>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80</item>\n";
    const QByteArray bom = "\xEF\xBB\xBF";
    struct Row {
        const char* name;
        QByteArray body;
        QByteArray contentType;
        int chunkBytes;
        bool gzip;
    };
    const Row rows[] = {
        {"with its length", feed, "application/rss+xml", 0, false},
        {"in chunks", feed, "", 1001, false},
        {"packed in chunks", feed, "", 997, true},
        {"marks at the start and inside", bom + feed + bom + "</rss>", "", 0, false},
        {"cut off in its last sequence", feed + "\xF0\x9F\x98", "", 0, false},
        {"no utf-8 near the end", feed + "caf\xE9", "", 1001, false},
        {"packed, no utf-8 near the end", feed + "caf\xE9", "", 997, true},
        {"nul near the end", feed + QByteArray("\0</rss>", 7), "", 0, false},
        {"declared utf-8, malformed", feed + "\xC3(", "text/xml; charset=utf-8", 0, false},
        {"declared windows-1252", "<?xml version='1.0' encoding='windows-1252'?>\x93" + feed, "", 0,
         false},
    };
    HttpServer server;
    for (const Row& row : rows) {
        const QByteArray path = "/" + QByteArray(row.name).replace(' ', '-').replace(',', '-');
        HttpAnswer answer = answerWith(row.gzip ? HttpServer::gzip(row.body) : row.body);
        if (!row.contentType.isEmpty())
            answer.headers.append(qMakePair(QByteArray("Content-Type"), row.contentType));
        if (row.gzip)
            answer.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        answer.chunkBytes = row.chunkBytes;
        server.serve(path, answer);
        const Outcome out = fetch(server.url(QString::fromLatin1(path)));
        // The expected text converts the whole body in one call. The text built while the answer
        // streams in must come out identical, whatever the chunking or packing.
        const QString expected = BytesToText(row.body, row.contentType);
        EXPECT_TRUE(out.ok) << row.name << ": " << out.errorDescription.toStdString();
        // Compared as a whole: a failure message with both texts in it would be unreadable.
        EXPECT_TRUE(out.result == expected)
            << row.name << ": " << out.result.size() << " characters, not " << expected.size();
    }
}

TEST(GetHtmlSource, HttpsIsVerifiedAndNeverRedirectedToHttp) {
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const std::unique_ptr<HttpServer> secure = test::newTlsServer();
    HttpServer plain;
    plain.serve("/feed", answerWith("<rss>plain</rss>"));
    secure->serve("/feed", answerWith("<rss>secure</rss>"));
    secure->redirect("/down", plain.url(QStringLiteral("/feed")).toLatin1());
    // A redirect to a path on the same server stays on https, which is allowed.
    secure->redirect("/across", "/feed");

    // Without the authority the certificate does not verify.
    EXPECT_FALSE(fetch(secure->url(QStringLiteral("/feed"))).ok);
    EXPECT_EQ(secure->hits("/feed"), 0);

    // Keeps the test authority trusted while this object is alive, so the fetches below can verify
    // the server's certificate.
    test::TrustedTestAuthority trust;
    const Outcome ok = fetch(secure->url(QStringLiteral("/feed")));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.result, QStringLiteral("<rss>secure</rss>"));
    EXPECT_EQ(fetch(secure->url(QStringLiteral("/across"))).result,
              QStringLiteral("<rss>secure</rss>"));

    // A redirect from https down to plain http is refused, and the plain server is never
    // contacted.
    const Outcome down = fetch(secure->url(QStringLiteral("/down")));
    EXPECT_FALSE(down.ok);
    EXPECT_EQ(plain.hits("/feed"), 0);
}

} // namespace
} // namespace zeft
