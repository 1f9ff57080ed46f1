// The readable rendering beside the classic message text, on the same item values. Classic is
// the chain the message text has always gone through: ParseHTML, then StripHTML,
// ConvertHTMLChars and WordWrap at 78 columns. The readable rendering may take at most twice
// the classic time per byte, and both must stay linear: each benchmark runs at doubling sizes
// and the time per byte should hold. The hostile shapes are those that break HTML renderers:
// a hundred thousand nested lists (the parser frees its tree recursively and searches its stack
// on every tag), a hundred thousand links, and one word of 30 MiB.

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include "common/RunState.h"
#include "content/Entities.h"
#include "content/Markup.h"
#include "content/ReadableText.h"
#include "content/TextShaping.h"

namespace {

using namespace zeft;

const QString kBase = QStringLiteral("https://example.org/2024/03/minutes/");

// A stretch of an article as blog engines write it: paragraphs with links and entities, a
// heading, a list, a figure, a code block.
QString articlePart(int n) {
    return QStringLiteral(
               "<p>Paragraph %1 of the report &ndash; the committee met on Thursday &amp; agreed "
               "the <a href=\"https://example.org/minutes?id=%1&amp;page=2\">minutes</a>. "
               "It&#8217;s the <em>third</em> time this year that the harbour wall has needed "
               "repairs after a storm, see <a href=\"/storms/%1\">the storm log</a>.</p>\n"
               "<h2>Decisions %1</h2>\n<ul>\n<li>Extend the pier by forty metres.</li>\n"
               "<li>Repaint the lighthouse<ol><li>tower</li><li>lantern</li></ol></li>\n</ul>\n"
               "<figure><img src=\"/uploads/%1.jpg\" alt=\"The pier, photo %1\"/></figure>\n"
               "<pre><code>tide(%1) = 4.2 m\n  next = 16:40</code></pre>\n")
        .arg(n);
}

QString article(qsizetype bytes) {
    QString value;
    value.reserve(bytes + 1024);
    for (int n = 1; value.size() < bytes; ++n)
        value += articlePart(n);
    return value;
}

// The same article escaped, as Atom content of type "html" and many podcast feeds carry it.
QString escapedArticle(qsizetype bytes) {
    QString value = article(bytes);
    value.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return value;
}

QString repeated(QStringView unit, qsizetype bytes) {
    return unit.toString().repeated(std::max<qsizetype>(1, bytes / unit.size()));
}

QString nestedLists(qsizetype bytes) {
    return repeated(u"<ul><li>item ", bytes);
}

QString manyLinks(qsizetype bytes) {
    QString value;
    value.reserve(bytes + 64);
    for (int n = 1; value.size() < bytes; ++n)
        value += QStringLiteral("<a href=\"https://example.org/p/%1\">link %1</a> ").arg(n);
    return value;
}

QString oneWord(qsizetype bytes) {
    return QString(bytes, u'w');
}

QString classic(const QString& value) {
    return WordWrap(ConvertHTMLChars(StripHTML(ParseHTML(value))), 78, false);
}

template <QString (*MakeValue)(qsizetype)> void readable(benchmark::State& state) {
    const QString value = MakeValue(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(renderReadableBody(value, kBase).size());
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

template <QString (*MakeValue)(qsizetype)> void classicText(benchmark::State& state) {
    const QString value = MakeValue(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(classic(value).size());
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

constexpr int64_t kMiB = 1 << 20;

#define ZEFT_SIDE_BY_SIDE(value)                                                                   \
    BENCHMARK_TEMPLATE(classicText, value)                                                         \
        ->RangeMultiplier(2)                                                                       \
        ->Range(1 * kMiB, 8 * kMiB)                                                                \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Complexity(benchmark::oN);                                                               \
    BENCHMARK_TEMPLATE(readable, value)                                                            \
        ->RangeMultiplier(2)                                                                       \
        ->Range(1 * kMiB, 8 * kMiB)                                                                \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Complexity(benchmark::oN)

ZEFT_SIDE_BY_SIDE(article);
ZEFT_SIDE_BY_SIDE(escapedArticle);
ZEFT_SIDE_BY_SIDE(manyLinks);
ZEFT_SIDE_BY_SIDE(oneWord);

// A hundred thousand nested lists ("<ul><li>item " is 13 characters), then more.
BENCHMARK_TEMPLATE(readable, nestedLists)
    ->Arg(100000 * 13)
    ->Arg(200000 * 13)
    ->Arg(400000 * 13)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(readable, oneWord)->Arg(30 * kMiB)->Unit(benchmark::kMillisecond);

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
