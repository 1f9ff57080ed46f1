#include "FuzzSupport.h"
#include "feedlist/SettingsFile.h"

// A settings file read as the BBS code page would give it: the value found must come from one
// line of the file, and rewriting a setting must keep it findable.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeft::fuzz::prepareFuzzing();
    const QString text = zeft::fuzz::inputText(data, size, false);
    const QString value = zeft::settingValueInText(text, QStringLiteral("Feeds"));
    if (value.size() > text.size())
        __builtin_trap();
    (void)zeft::splitSettingLines(text);
    (void)zeft::settingTextHoldsValue(text);
    const QString rewritten =
        zeft::replaceSettingInText(text, QStringLiteral("feeds"), QStringLiteral("http://a,B"));
    if (zeft::settingValueInText(rewritten, QStringLiteral("FEEDS")) !=
        QStringLiteral("http://a,B"))
        __builtin_trap();
    return 0;
}
