#include <QByteArray>
#include <QHashFunctions>

#include <algorithm>
#include <random>

#include "FuzzSupport.h"
#include "common/TextUtils.h"
#include "update/AnswerText.h"
#include "update/HtmlSource.h"

// The first byte gives the length of a Content-Type header value; the rest is the answer body.
// The text handed to the extraction is the decoded answer cut before its first NUL. Decoded
// while it arrives, in pieces of lengths drawn from the input itself, the body must give that
// same text, or, as a feed document, that text trimmed of spaces with every tab a space.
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

    std::mt19937 random(uint(qHash(body)));
    // Mostly short pieces, so that sequences are cut at every byte; now and then a long one.
    std::uniform_int_distribution<qsizetype> length(1, random() % 4 == 0 ? 2048 : 8);
    // Half the time as a feed document: trimmed of spaces, then every tab a space.
    const bool asFeedDocument = random() % 2 == 0;
    zeft::AnswerTextDecoder decoder(contentType, random() % 2 == 0 ? body.size() : -1,
                                    asFeedDocument);
    QByteArray soFar;
    while (soFar.size() < body.size()) {
        soFar += body.mid(soFar.size(), length(random));
        decoder.add(soFar);
    }
    QString expected = text;
    if (asFeedDocument) {
        expected = zeft::trimSpaces(expected);
        expected.replace(QLatin1Char('\t'), QLatin1Char(' '));
    }
    if (decoder.finish(soFar) != expected)
        __builtin_trap();
    return 0;
}
