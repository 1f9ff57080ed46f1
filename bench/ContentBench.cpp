// The content pipeline on large generated feed documents: extraction into the item table, then
// for every item the message text the rebuild writes. Each benchmark runs at doubling sizes; the
// time per byte must stay about the same (twice the document, twice the time), since nothing may
// grow faster than the document. The hostile shapes are the ones a broken or malicious feed
// sends: runs of "&#", "&#x" or "&" that no ";" ends, "&" before a long word, "<" never closed,
// descriptions left open, one huge item, a huge channel title, guids inside an open link.

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include "bbs/MessageText.h"
#include "common/RunState.h"
#include "content/ItemTable.h"
#include "content/Rss.h"

namespace {

using namespace zeft;

constexpr int kMaxPosts = 100;

// A paragraph as blog engines write it: markup, named entities, numeric references.
QString paragraph(int n) {
    return QStringLiteral("<p>Paragraph %1 of the report &ndash; the committee met on "
                          "Thursday &amp; agreed the <a href=\"https://example.org/minutes?id=%1"
                          "&amp;page=2\">minutes</a>. It&#8217;s the <em>third</em> time this "
                          "year that the harbour wall has needed repairs after a storm.</p>\n")
        .arg(n);
}

// `items` items whose descriptions together make the document about `bytes` long (as UTF-16
// characters). With at most kMaxPosts items the scan reads the whole document.
QString rss2Document(qsizetype bytes) {
    const int items = kMaxPosts;
    const qsizetype perItem = bytes / items;
    QString doc = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
        "xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n<atom:link "
        "href=\"https://example.org/feed/\" rel=\"self\" type=\"application/rss+xml\" />\n"
        "<title>Harbour Board News</title>\n<link>https://example.org/</link>\n"
        "<description>Notices &amp; minutes</description>\n");
    doc.reserve(bytes + 4096);
    int n = 0;
    for (int item = 1; item <= items; ++item) {
        doc += QStringLiteral("<item>\n<title>Minutes of meeting %1 &#8211; harbour wall</title>\n"
                              "<link>https://example.org/minutes/%1</link>\n"
                              "<guid isPermaLink=\"false\">https://example.org/?p=%1</guid>\n"
                              "<pubDate>Tue, 05 Mar 2024 18:20:55 +0000</pubDate>\n"
                              "<description><![CDATA[")
                   .arg(item);
        const qsizetype start = doc.size();
        while (doc.size() - start < perItem)
            doc += paragraph(++n);
        doc += QStringLiteral("]]></description>\n</item>\n");
    }
    doc += QStringLiteral("</channel>\n</rss>\n");
    return doc;
}

QString atomDocument(qsizetype bytes) {
    const qsizetype perEntry = bytes / kMaxPosts;
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed "
                                 "xmlns=\"http://www.w3.org/2005/Atom\">\n<title>Harbour Board"
                                 "</title>\n<link href=\"https://example.org/\"/>\n");
    doc.reserve(bytes + 4096);
    int n = 0;
    for (int entry = 1; entry <= kMaxPosts; ++entry) {
        doc +=
            QStringLiteral("<entry>\n<id>tag:example.org,2024:%1</id>\n<title>Meeting %1"
                           "</title>\n<link rel=\"alternate\" href=\"https://example.org/m/%1\"/>"
                           "\n<updated>2024-03-01T12:00:00Z</updated>\n<content type=\"html\">")
                .arg(entry);
        const qsizetype start = doc.size();
        while (doc.size() - start < perEntry) {
            // Escaped HTML, as type="html" content carries it.
            QString escaped = paragraph(++n);
            escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
                .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
                .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
            doc += escaped;
        }
        doc += QStringLiteral("</content>\n</entry>\n");
    }
    doc += QStringLiteral("</feed>\n");
    return doc;
}

// A document whose first item never closes its title: the title runs on through the document
// to the next item's closing text, and the scan still visits every tag in between.
QString unclosedTitleDocument(qsizetype bytes) {
    QString doc = rss2Document(bytes);
    doc.remove(doc.indexOf(QStringLiteral("</title>"), doc.indexOf(QStringLiteral("<item>"))), 8);
    return doc;
}

// The frame of a one-channel RSS document around `body` (items, or text inside an item).
QString rssFrame(const QString& channelTitle, const QString& body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n"
                          "<channel>\n<title>") +
           channelTitle + QStringLiteral("</title>\n<link>https://example.org/</link>\n") + body +
           QStringLiteral("</channel>\n</rss>\n");
}

QString oneItem(const QString& description) {
    return QStringLiteral("<item>\n<title>One item</title>\n<link>https://example.org/1</link>\n"
                          "<description>") +
           description + QStringLiteral("</description>\n</item>\n");
}

// `unit` repeated to about `bytes` characters.
QString repeated(QStringView unit, qsizetype bytes) {
    return unit.toString().repeated(std::max<qsizetype>(1, bytes / unit.size()));
}

const QString kWords = QStringLiteral("the harbour board met on tuesday and agreed to extend the "
                                      "pier by forty metres ");

QString numericRefs(qsizetype bytes) {
    return rssFrame(QStringLiteral("Hostile"), oneItem(repeated(u"&#", bytes)));
}
QString hexRefs(qsizetype bytes) {
    return rssFrame(QStringLiteral("Hostile"), oneItem(repeated(u"&#x", bytes)));
}
QString ampersands(qsizetype bytes) {
    return rssFrame(QStringLiteral("Hostile"), oneItem(repeated(u"&", bytes)));
}
QString ampBeforeLetters(qsizetype bytes) {
    return rssFrame(QStringLiteral("Hostile"), oneItem("&" + repeated(u"abcdefghij", bytes)));
}
// "<" never closed: raw in a CDATA description (the markup removal) and escaped (the second pass
// over the decoded cell).
QString unclosedTags(qsizetype bytes) {
    return rssFrame(QStringLiteral("Hostile"), oneItem("<![CDATA[" + repeated(u"<a ", bytes / 2) +
                                                       "]]>" + repeated(u"&lt;b ", bytes / 2)));
}
// 50 items each open a description that never closes; one closing text at the very end.
QString unclosedDescriptions(qsizetype bytes) {
    QString items;
    for (int n = 1; n <= 50; ++n)
        items +=
            QStringLiteral("<item><title>Item %1</title><description>Text of item %1\n").arg(n);
    return rssFrame(QStringLiteral("Hostile"),
                    items + repeated(kWords, bytes) + "</description></item>\n");
}
QString oneHugeItem(qsizetype bytes) {
    return rssFrame(QStringLiteral("Hostile"), oneItem(repeated(kWords, bytes)));
}
// Every message repeats the channel's title.
QString hugeChannelTitle(qsizetype bytes) {
    QString items;
    for (int n = 1; n <= 50; ++n)
        items += QStringLiteral("<item><title>Item %1</title><description>Text %1.</description>"
                                "</item>\n")
                     .arg(n);
    return rssFrame(repeated(kWords, bytes), items);
}

// Guids inside a link that closes only at the item's end: each asks whether the item has a link.
QString guidsInOpenLink(qsizetype bytes) {
    return rssFrame(QStringLiteral("Hostile"), "<item><title>One item</title>" +
                                                   repeated(u"<link><guid>", bytes) +
                                                   "</link></item>\n");
}

// The message text the rebuild writes for every item of the table.
qsizetype messageText(const ItemTable& table) {
    qsizetype size = 0;
    for (int row = table.lastRow(); row >= 1; --row) {
        if (!isBlankCell(table.cell(row, kTitle)))
            size += buildMessageText(table, row).size();
    }
    return size;
}

template <QString (*MakeDocument)(qsizetype)> void pipeline(benchmark::State& state) {
    const QString doc = MakeDocument(state.range(0));
    for (auto _ : state) {
        ItemTable table;
        ParseRSS(doc, table, kMaxPosts);
        benchmark::DoNotOptimize(messageText(table));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

template <QString (*MakeDocument)(qsizetype)> void extraction(benchmark::State& state) {
    const QString doc = MakeDocument(state.range(0));
    for (auto _ : state) {
        ItemTable table;
        ParseRSS(doc, table, kMaxPosts);
        benchmark::DoNotOptimize(table.cell(1, kDescription).size());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kKiB = 1 << 10;

#define ZEFT_CONTENT_BENCHMARK(function, document)                                                 \
    BENCHMARK_TEMPLATE(function, document)                                                         \
        ->Arg(1 * kMiB)                                                                            \
        ->Arg(4 * kMiB)                                                                            \
        ->Arg(8 * kMiB)                                                                            \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Complexity(benchmark::oN)

ZEFT_CONTENT_BENCHMARK(pipeline, rss2Document);
ZEFT_CONTENT_BENCHMARK(pipeline, atomDocument);
ZEFT_CONTENT_BENCHMARK(pipeline, unclosedTitleDocument);
ZEFT_CONTENT_BENCHMARK(extraction, rss2Document);
ZEFT_CONTENT_BENCHMARK(extraction, atomDocument);

// From 256 KiB, where a search from every position would already take seconds, to 8 MiB.
#define ZEFT_HOSTILE_BENCHMARK(document)                                                           \
    BENCHMARK_TEMPLATE(pipeline, document)                                                         \
        ->RangeMultiplier(2)                                                                       \
        ->Range(256 * kKiB, 8 * kMiB)                                                              \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Complexity(benchmark::oN)

ZEFT_HOSTILE_BENCHMARK(numericRefs);
ZEFT_HOSTILE_BENCHMARK(hexRefs);
ZEFT_HOSTILE_BENCHMARK(ampersands);
ZEFT_HOSTILE_BENCHMARK(ampBeforeLetters);
ZEFT_HOSTILE_BENCHMARK(unclosedTags);
ZEFT_HOSTILE_BENCHMARK(unclosedDescriptions);
ZEFT_HOSTILE_BENCHMARK(oneHugeItem);
ZEFT_HOSTILE_BENCHMARK(hugeChannelTitle);
ZEFT_HOSTILE_BENCHMARK(guidsInOpenLink);

} // namespace

int main(int argc, char** argv) {
    // WordWrap lets the event loop run after every line, as it does in the program.
    QCoreApplication app(argc, argv);
    runState().isQuiet = true;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
