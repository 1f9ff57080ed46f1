#include <QStringView>

#include "FuzzSupport.h"
#include "content/ReadableNesting.h"
#include "content/ReadableText.h"

namespace {

// A small limit, so that inputs of a few kilobytes reach it; the parser's tree may be deeper
// than the count only by the elements it implies (a table's body, the fragment's root).
constexpr int kFuzzOpenElements = 32;
constexpr int kFuzzTreeDepth = 2 * kFuzzOpenElements + 8;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace

// The first byte chooses how the rest is read (UTF-16 or Latin-1). The rendered body keeps its
// layout promises whatever the markup: no empty line at either end, never two in a row, no
// spaces at line ends, no control characters; the title fits in 60 characters; and the markup
// that reaches the parser builds a tree of bounded depth.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeft::fuzz::prepareFuzzing();
    if (size == 0)
        return 0;
    const QString raw = zeft::fuzz::inputText(data + 1, size - 1, (data[0] & 1) != 0);

    const QString body =
        zeft::renderReadableBody(raw, QStringLiteral("https://feeds.example.org/news/item"));
    check(!body.startsWith(u"\r\n") && !body.endsWith(u"\n") && !body.endsWith(u" "));
    check(!body.contains(u"\r\n\r\n\r\n"));
    check(!body.contains(u" \r\n"));
    for (QChar c : body)
        check(c.unicode() >= 0x20 || c == u'\r' || c == u'\n');
    check(zeft::titleFromReadableBody(body).size() <= 60);

    QString html = raw;
    zeft::limitNesting(html, kFuzzOpenElements);
    check(zeft::parsedTreeDepth(html) <= kFuzzTreeDepth);
    return 0;
}
