#include <QByteArray>

#include "FuzzSupport.h"
#include "update/AnswerText.h"
#include "update/HtmlSource.h"

// The first byte gives the length of a Content-Type header value; the rest is the answer body.
// The text handed to the extraction is the decoded answer cut before its first NUL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeft::fuzz::prepareFuzzing();
    if (size == 0)
        return 0;
    const size_t headerLength = std::min<size_t>(data[0], size - 1);
    const QByteArray contentType(reinterpret_cast<const char*>(data + 1), qsizetype(headerLength));
    const QByteArray body(reinterpret_cast<const char*>(data + 1 + headerLength),
                          qsizetype(size - 1 - headerLength));
    const QString decoded = zeft::decodeAnswerText(body, contentType);
    const QString text = zeft::BytesToText(body, contentType);
    if (text.contains(QChar(0)) || !decoded.startsWith(text))
        __builtin_trap();
    return 0;
}
