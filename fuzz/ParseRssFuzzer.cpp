#include "FuzzSupport.h"

#include "content/Rss.h"

// The first byte chooses the text form and the number of items kept; the rest is the document.
// The values of one field in different rows never share text of the document (a value stops at
// the next item), so together they are never longer than the document with its paragraph tags
// grown into line breaks ("<p>" gives four characters for three). Error texts are not counted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeft::fuzz::prepareFuzzing();
    if (size == 0)
        return 0;
    const int maxPosts = 1 + (data[0] % 100);
    const bool utf16 = (data[0] & 0x80) != 0;
    const QString document = zeft::fuzz::inputText(data + 1, size - 1, utf16);
    zeft::ItemTable table;
    zeft::ParseRSS(document, table, maxPosts);
    if (table.lastRow() != maxPosts)
        __builtin_trap();
    for (int field = zeft::kTitle; field <= zeft::kDescription; ++field) {
        qsizetype total = 0;
        for (int row = 0; row <= table.lastRow(); ++row) {
            const QString& cell = table.cell(row, field);
            if (!cell.endsWith(QLatin1String(" Error")))
                total += cell.size();
        }
        if (total > document.size() * 4 / 3)
            __builtin_trap();
    }
    return 0;
}
