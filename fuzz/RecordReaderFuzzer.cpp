#include <QByteArrayView>

#include "FuzzSupport.h"
#include "bbs/MessageBaseReader.h"

// The first two bytes give the length of the .DAT part; the rest is the .BIN. The same bytes are
// also read as a DATABASE.CFG image. Every message read must lie within what was given.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeft::fuzz::prepareFuzzing();
    if (size < 2)
        return 0;
    const QByteArrayView rest(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const qsizetype datLength = std::min<qsizetype>(data[0] | (data[1] << 8), rest.size());
    const QByteArrayView dat = rest.first(datLength);
    const QByteArrayView bin = rest.sliced(datLength);
    const zeft::MessageBaseContents contents =
        zeft::readMessageBase(dat, bin, QStringLiteral("FUZZ"));
    if (contents.messages.size() > dat.size() / 582 + 1)
        __builtin_trap();
    for (const zeft::StoredMessage& message : contents.messages) {
        if (message.text.size() > bin.size())
            __builtin_trap();
    }
    (void)zeft::readDatabaseList(rest);
    return 0;
}
