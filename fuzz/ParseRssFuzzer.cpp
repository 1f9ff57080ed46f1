#include "FuzzSupport.h"

#include "content/Rss.h"

// The first byte chooses the text form and the number of items kept; the rest is the document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeft::fuzz::prepareFuzzing();
    if (size == 0)
        return 0;
    const int maxPosts = 1 + (data[0] % 100);
    const bool utf16 = (data[0] & 0x80) != 0;
    zeft::ItemTable table;
    zeft::ParseRSS(zeft::fuzz::inputText(data + 1, size - 1, utf16), table, maxPosts);
    if (table.lastRow() != maxPosts)
        __builtin_trap();
    return 0;
}
