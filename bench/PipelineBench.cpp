// The stages of turning a feed into message text, one by one on 1 MiB and 8 MiB of text, and the
// whole pipeline on feed files given in ZEFT_BENCH_FILES (colon-separated): the answer's bytes
// decoded, the items extracted, every message text built and encoded for the BBS. bench/content.sh
// runs the same files through the peer to compare.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <benchmark/benchmark.h>

#include "bbs/MessageText.h"
#include "common/CodePage.h"
#include "common/RunState.h"
#include "content/Entities.h"
#include "content/ItemTable.h"
#include "content/Markup.h"
#include "content/Rss.h"
#include "content/TextShaping.h"
#include "update/HtmlSource.h"

namespace {

using namespace zeft;

constexpr int64_t kMiB = 1 << 20;

// Escaped and plain HTML as feed descriptions carry it.
QString htmlText(qsizetype size) {
    // Each chunk mixes named entities, numeric references, an escaped ampersand in an attribute, a
    // self-closed break and a CRLF ending.
    const QString chunk = QStringLiteral(
        "<p>The harbour board met on Tuesday &amp; agreed to extend the pier by forty metres. "
        "&ldquo;It&rsquo;s overdue,&rdquo; said the chair &mdash; residents asked for it in "
        "1998.<br/>See <a href=\"https://example.org/m?a=1&amp;b=2\">the minutes</a>; "
        "caf&eacute; owners &#8220;welcomed&#8221; it.</p>\r\n");
    QString text;
    // Whole chunks are appended until the size is reached, so the text may pass it by up to one
    // chunk less a character; reserving that avoids reallocation.
    text.reserve(size + chunk.size());
    while (text.size() < size)
        text += chunk;
    return text;
}

void markupParse(benchmark::State& state) {
    // Built once outside the timed loop; the throughput counts the requested size, not the
    // slightly longer text.
    const QString text = htmlText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseHTML(text).size());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void markupStrip(benchmark::State& state) {
    const QString text = htmlText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(StripHTML(text).size());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void entities(benchmark::State& state) {
    const QString text = htmlText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertHTMLChars(text).size());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void wrapping(benchmark::State& state) {
    // Stripped of markup and with entities converted first, so the timed loop measures WordWrap
    // alone.
    const QString text = ConvertHTMLChars(StripHTML(htmlText(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(WordWrap(text, 78, false).size());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void messageText(benchmark::State& state) {
    ItemTable table;
    // Row 0 takes the channel's title and link, and row 1 the single item whose description
    // carries the whole generated text.
    table.reshape(1);
    table.setCell(0, kTitle, QStringLiteral("Harbour Board News"));
    table.setCell(0, kLink, QStringLiteral("https://example.org/"));
    table.setCell(1, kTitle, QStringLiteral("Minutes &amp; notices"));
    table.setCell(1, kDate, QStringLiteral("Tue, 05 Mar 2024 18:20:55 +0000"));
    table.setCell(1, kDescription, htmlText(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeCodePage(buildMessageText(table, 1)).size());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

#define ZEFT_STAGE(function)                                                                       \
    BENCHMARK(function)->Arg(1 * kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond)

ZEFT_STAGE(markupParse);
ZEFT_STAGE(markupStrip);
ZEFT_STAGE(entities);
ZEFT_STAGE(wrapping);
ZEFT_STAGE(messageText);

// Everything an update does with one fetched answer short of the files: decode, extract, build
// and encode every message.
void wholeFeed(benchmark::State& state, const QByteArray& bytes) {
    for (auto _ : state) {
        ItemTable table;
        // The content type is always given as RSS, whatever the file holds; decoding is part of
        // the timed work.
        ParseRSS(BytesToText(bytes, QByteArrayLiteral("application/rss+xml")), table,
                 runState().maxPosts);
        qsizetype written = 0;
        // Row 0 is the channel; items are rows 1 to lastRow, and one whose title is empty or only
        // whitespace writes no message.
        for (int row = table.lastRow(); row >= 1; --row) {
            if (!table.cell(row, kTitle).trimmed().isEmpty())
                written += encodeCodePage(buildMessageText(table, row)).size();
        }
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    runState().isQuiet = true;
    // Set before any benchmark runs, since wholeFeed reads it for every parse.
    runState().maxPosts = 100;
    const QStringList files =
        qEnvironmentVariable("ZEFT_BENCH_FILES").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // The lambda holds its own bytes by value, so it still has them when the benchmark runs
        // after this loop.
        benchmark::RegisterBenchmark(
            ("wholeFeed/" + QFileInfo(path).fileName()).toUtf8().constData(),
            [bytes](benchmark::State& state) { wholeFeed(state, bytes); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
