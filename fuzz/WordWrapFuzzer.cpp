#include "FuzzSupport.h"
#include "content/TextShaping.h"

// The first two bytes choose the width and the widening; the rest is the text. Every line of the
// result must fit the width unless code-3 widening is on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeft::fuzz::prepareFuzzing();
    if (size < 2)
        return 0;
    const int width = int(data[0]) - 8;
    const bool widen = (data[1] & 1) != 0;
    const bool utf16 = (data[1] & 2) != 0;
    const QString text = zeft::fuzz::inputText(data + 2, size - 2, utf16);
    const QString wrapped = zeft::WordWrap(text, width, widen);
    if (!widen && width >= 1 && text.size() >= width) {
        for (const QString& line : wrapped.split(QStringLiteral("\r\n"))) {
            if (line.size() > width)
                __builtin_trap();
        }
    }
    // A break the wrap makes never falls inside a surrogate pair (a line holds at least one).
    if (width >= 2 && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) {
        for (qsizetype at = wrapped.indexOf(QStringLiteral("\r\n")); at >= 0;
             at = wrapped.indexOf(QStringLiteral("\r\n"), at + 2)) {
            if (at > 0 && wrapped.at(at - 1).isHighSurrogate() && at + 2 < wrapped.size() &&
                wrapped.at(at + 2).isLowSurrogate())
                __builtin_trap();
        }
    }
    (void)zeft::TrimNewlines(text, (data[1] & 4) != 0);
    (void)zeft::CountOccurrences(text, text.left(data[1] % 4), int(data[0]) - 2);
    return 0;
}
