/*
 * Feeds arbitrary text to ConvertHTMLChars, checking only that it returns; the first byte's low
 * bit picks UTF-16 or Latin-1.
 */
#include "FuzzSupport.h"
#include "content/Entities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeft::fuzz::prepareFuzzing();
    if (size == 0)
        return 0;
    const bool utf16 = (data[0] & 1) != 0;
    (void)zeft::ConvertHTMLChars(zeft::fuzz::inputText(data + 1, size - 1, utf16));
    return 0;
}
