#include <QByteArray>

#include "FuzzSupport.h"
#include "update/BodyInflater.h"

// The first byte picks the packing (bit 0: gzip or deflate) and the size of the pieces the body
// arrives in (the other bits); the rest is the body as it comes off the network. Whatever the
// bytes, the unpacked body never passes the limit, and once damaged or too large it stays so.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeft::fuzz::prepareFuzzing();
    if (size == 0)
        return 0;
    constexpr qint64 kLimit = 256 * 1024;
    const auto packing = (data[0] & 1) != 0 ? zeft::BodyPacking::Gzip : zeft::BodyPacking::Deflate;
    const size_t piece = size_t(data[0] >> 1) + 1;
    zeft::BodyInflater inflater(packing, kLimit);
    QByteArray out;
    bool final = false;
    for (size_t at = 1; at < size; at += piece) {
        const auto state = inflater.feed(QByteArrayView(reinterpret_cast<const char*>(data + at),
                                                        qsizetype(std::min(piece, size - at))),
                                         out);
        if (out.size() > kLimit)
            __builtin_trap();
        const bool isFinal = state == zeft::BodyInflater::State::Damaged ||
                             state == zeft::BodyInflater::State::TooLarge;
        if (final && !isFinal)
            __builtin_trap();
        final = isFinal;
    }
    return 0;
}
