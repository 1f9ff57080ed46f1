#include "FuzzSupport.h"
#include "app/CommandLine.h"

// An argument text as the program receives it; the switches read from it must stay in range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeft::fuzz::prepareFuzzing();
    const QString text = zeft::fuzz::inputText(data, size, false);
    for (const char* name : {"/?", "VER", "/QUIET", "q", "/MP", "MAXPOSTS", "AD"}) {
        const QString value = zeft::commandLineOption(text, QString::fromLatin1(name));
        if (value.contains(QLatin1Char('"')))
            __builtin_trap();
    }
    const int maxPosts = zeft::maxPostsFromValue(text);
    if (maxPosts < 1 || maxPosts > 100)
        __builtin_trap();
    (void)zeft::readStartupSwitches(text);
    return 0;
}
