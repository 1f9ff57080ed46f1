#include "BodyInflater.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <utility>
#include <zlib.h>

namespace zeft {

namespace {

// Unpacked data is made in pieces of this size, so that the limit is looked at before the body
// grows by more than one piece.
constexpr qsizetype kPieceBytes = 64 * 1024;
// zlib's largest window; +32 lets it tell a gzip header from a zlib one by itself, and a negative
// value reads bare deflate data without any header.
constexpr int kDetectHeader = MAX_WBITS + 32;
constexpr int kBareDeflate = -MAX_WBITS;

} // namespace

BodyPacking packingOf(QByteArrayView contentEncoding) {
    const QByteArray name = contentEncoding.toByteArray().trimmed().toLower();
    if (name == "gzip" || name == "x-gzip")
        return BodyPacking::Gzip;
    if (name == "deflate")
        return BodyPacking::Deflate;
    return BodyPacking::None;
}

struct BodyInflater::Impl {
    BodyPacking packing = BodyPacking::None;
    qint64 limit = 0;
    State state = State::Empty;
    z_stream stream{};
    bool open = false;
    bool bare = false;
    // A gzip body may be several members one after the other; this counts the members begun.
    int members = 0;
    // After the end of the stream nothing more is looked at.
    bool ignoreRest = false;
    // A deflate body whose first bytes make no zlib header may be bare deflate data: what came in
    // so far, kept until the first unpacked byte shows which it is.
    QByteArray head;
    QByteArray piece = QByteArray(kPieceBytes, Qt::Uninitialized);
    QString damage;

    ~Impl() { close(); }

    bool begin(int windowBits) {
        close();
        stream = z_stream{};
        if (inflateInit2(&stream, windowBits) != Z_OK) {
            damage = QStringLiteral("zlib could not be started");
            return false;
        }
        open = true;
        members = 1;
        return true;
    }
    void close() {
        if (open)
            inflateEnd(&stream);
        open = false;
    }

    void run(QByteArrayView input, QByteArray& out);
    void unpack(QByteArrayView input, QByteArray& out);
};

void BodyInflater::Impl::unpack(QByteArrayView input, QByteArray& out) {
    // zlib counts in unsigned int; a network piece is far smaller, but stay within it anyway.
    while (!input.isEmpty() && state != State::Damaged && state != State::TooLarge && !ignoreRest) {
        const QByteArrayView part = input.first(std::min<qsizetype>(input.size(), INT_MAX / 2));
        input = input.sliced(part.size());
        run(part, out);
    }
}

void BodyInflater::Impl::run(QByteArrayView input, QByteArray& out) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = uInt(input.size());
    for (;;) {
        if (state == State::Ended) {
            // What follows the end is another gzip member, or nothing the body holds.
            if (stream.avail_in == 0)
                return;
            if (packing != BodyPacking::Gzip || *stream.next_in != 0x1f) {
                ignoreRest = true;
                return;
            }
            if (inflateReset(&stream) != Z_OK) {
                ignoreRest = true;
                return;
            }
            ++members;
            state = State::Running;
        }
        stream.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_out = uInt(piece.size());
        const int rc = inflate(&stream, Z_NO_FLUSH);
        const qsizetype made = piece.size() - qsizetype(stream.avail_out);
        if (made > 0) {
            if (out.size() + made > limit) {
                state = State::TooLarge;
                return;
            }
            out.append(piece.constData(), made);
            head.clear();
        }
        switch (rc) {
        case Z_STREAM_END:
            state = State::Ended;
            continue;
        case Z_OK:
            state = State::Running;
            if (stream.avail_in == 0 && stream.avail_out != 0)
                return;
            continue;
        case Z_BUF_ERROR:
            // No progress without more input: the rest of the stream is still on its way.
            state = State::Running;
            return;
        default:
            break;
        }
        if (members > 1 && stream.total_out == 0) {
            // Bytes after a whole gzip member that begin no other member.
            state = State::Ended;
            ignoreRest = true;
            return;
        }
        damage = QString::fromLatin1(stream.msg != nullptr ? stream.msg : "damaged data");
        state = State::Damaged;
        return;
    }
}

BodyInflater::BodyInflater(BodyPacking packing, qint64 limit) : m_impl(std::make_unique<Impl>()) {
    m_impl->packing = packing;
    m_impl->limit = limit;
}

BodyInflater::~BodyInflater() = default;

BodyInflater::State BodyInflater::feed(QByteArrayView input, QByteArray& out) {
    Impl& d = *m_impl;
    if (input.isEmpty() || d.ignoreRest || d.state == State::Damaged || d.state == State::TooLarge)
        return d.state;
    if (!d.open && !d.begin(kDetectHeader)) {
        d.state = State::Damaged;
        return d.state;
    }
    const bool mayBeBare =
        d.packing == BodyPacking::Deflate && !d.bare && d.members == 1 && d.stream.total_out == 0;
    if (mayBeBare)
        d.head.append(input);
    d.unpack(input, out);
    if (mayBeBare && d.state == State::Damaged && d.stream.total_out == 0) {
        // Not a zlib stream from its first bytes on: try the same bytes as bare deflate data,
        // which some servers send for "deflate".
        const QByteArray kept = std::exchange(d.head, QByteArray());
        d.bare = true;
        d.damage.clear();
        d.state = State::Empty;
        if (!d.begin(kBareDeflate)) {
            d.state = State::Damaged;
            return d.state;
        }
        d.unpack(kept, out);
    }
    if (d.bare || d.stream.total_out > 0)
        d.head.clear();
    return d.state;
}

BodyInflater::State BodyInflater::state() const {
    return m_impl->state;
}

QString BodyInflater::damage() const {
    return m_impl->damage;
}

} // namespace zeft
