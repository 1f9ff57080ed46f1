#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

// Byte strings in failure messages as readable text with visible line ends.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    std::string out = "\"";
    for (char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            out += hex;
        } else
            out += c;
    }
    *os << out << "\"";
}

namespace zeft::test {

// Little-endian bytes and reads written out by hand, so that the tests do not check the codecs
// with the codecs' own helpers.
inline QByteArray le16(int value) {
    const auto v = static_cast<std::uint16_t>(value);
    QByteArray out;
    out.append(char(v & 0xFF)).append(char(v >> 8));
    return out;
}

inline QByteArray le32(qint64 value) {
    const auto v = static_cast<std::uint32_t>(value);
    QByteArray out;
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((v >> shift) & 0xFF));
    return out;
}

inline qint32 readLe32(const QByteArray& bytes, qsizetype offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + i));
    return static_cast<qint32>(v);
}

inline int readLe16(const QByteArray& bytes, qsizetype offset) {
    const std::uint16_t v =
        static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(offset)) |
                                   (static_cast<unsigned char>(bytes.at(offset + 1)) << 8));
    return static_cast<std::int16_t>(v);
}

// `text` padded with spaces to `width`.
inline QByteArray padded(QByteArrayView text, int width) {
    QByteArray out = text.toByteArray();
    out.append(QByteArray(width - out.size(), ' '));
    return out;
}

// Bytes that cover every value 0..255 in an order that differs from record to record.
inline QByteArray scrambledBytes(int size, unsigned seed) {
    QByteArray out(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        out[i] = char((state >> 24) ^ unsigned(i));
    }
    return out;
}

} // namespace zeft::test
