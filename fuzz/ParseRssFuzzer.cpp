#include "FuzzSupport.h"
#include "content/Rss.h"

// The first byte chooses the text form, the number of items kept and whether the document came
// from an address (so that relative links are resolved); the rest is the document.
// The values of one field in different rows never share text of the document (a value stops at
// the next item), so together they are never longer than the document with its paragraph tags
// grown into line breaks ("<p>" gives four characters for three). Error texts are not counted.
// A resolved link is longer than its text by at most its bases: the address, and the xml:base
// of the feed, the entry and the link, each a piece of the document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeft::fuzz::prepareFuzzing();
    if (size == 0)
        return 0;
    const int maxPosts = 1 + (data[0] % 100);
    const bool utf16 = (data[0] & 0x80) != 0;
    const QString documentUrl = (data[0] & 0x40) == 0
                                    ? QStringLiteral("https://feeds.example.org/news/feed.xml")
                                    : QString();
    const QString document = zeft::fuzz::inputText(data + 1, size - 1, utf16);
    zeft::ItemTable table;
    zeft::ParseRSS(document, table, maxPosts, documentUrl);
    if (table.lastRow() != maxPosts)
        __builtin_trap();
    for (int field = zeft::kTitle; field <= zeft::kDescription; ++field) {
        const bool resolved = field == zeft::kLink && !documentUrl.isEmpty();
        qsizetype total = 0;
        for (int row = 0; row <= table.lastRow(); ++row) {
            const QString& cell = table.cell(row, field);
            if (resolved && cell.size() > documentUrl.size() + 4 * document.size())
                __builtin_trap();
            if (!cell.endsWith(QLatin1String(" Error")))
                total += cell.size();
        }
        if (!resolved && total > document.size() * 4 / 3)
            __builtin_trap();
    }
    return 0;
}
