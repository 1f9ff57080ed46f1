#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace zeft {

// How an answer's body is packed, by its Content-Encoding header.
enum class BodyPacking {
    None,    // no header, "identity", or a packing this program never asks for: taken as it is
    Gzip,    // "gzip" or "x-gzip"
    Deflate, // "deflate": a zlib stream, or the bare deflate data some servers send instead
};
BodyPacking packingOf(QByteArrayView contentEncoding);

// Unpacks a gzip or deflate body piece by piece, as the pieces come off the network. The
// unpacked size is counted as it grows, so a body that unpacks past the limit is refused after
// at most `limit` bytes were made, however small it is on the wire. The body is whole only when
// its stream reached its proper end (for gzip the trailer, whose checksum and length are
// checked): a stream that simply stops is a body cut off, even when the HTTP framing around it
// was complete.
class BodyInflater {
public:
    enum class State {
        Empty,    // nothing arrived yet
        Running,  // the stream has begun and not yet ended
        Ended,    // the stream reached its end; what follows it is no part of the body
        Damaged,  // the data is no stream of this packing, or its checksum does not match
        TooLarge, // the unpacked body would pass the limit
    };

    BodyInflater(BodyPacking packing, qint64 limit);
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Unpacks `input` and appends the result to `out`, which never grows past the limit. Once
    // the state is Damaged or TooLarge, further input is ignored.
    State feed(QByteArrayView input, QByteArray& out);
    State state() const;
    // zlib's own words for a damaged stream; "" otherwise.
    QString damage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace zeft
