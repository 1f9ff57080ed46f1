/*
 * Reads and writes fields of packed byte records. Numbers are built and split one byte at a time,
 * lowest byte first, so they need no alignment at any offset. Text is encoded and then handed to
 * putBytes, which cuts it to the field's width or fills the rest with spaces.
 */
#include "RecordFields.h"

#include <algorithm>

#include "common/CodePage.h"

namespace zeft {

namespace {
quint32 getUnsigned(QByteArrayView record, int offset, int size) {
    quint32 value = 0;
    // Walks from the highest byte down, shifting left each time: the bytes 0x34 0x12 give 0x1234.
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(record[offset + i]);
    return value;
}

void putUnsigned(QByteArray& record, int offset, int size, quint32 value) {
    for (int i = 0; i < size; ++i) {
        record[offset + i] = char(value & 0xFF);
        value >>= 8;
    }
}
} // namespace

qint16 getInt16(QByteArrayView record, int offset) {
    // The cast reads the 16 bits as two's complement: 0xFFFF becomes -1.
    return static_cast<qint16>(getUnsigned(record, offset, 2));
}

qint32 getInt32(QByteArrayView record, int offset) {
    return static_cast<qint32>(getUnsigned(record, offset, 4));
}

void putInt16(QByteArray& record, int offset, qint16 value) {
    putUnsigned(record, offset, 2, static_cast<quint16>(value));
}

void putInt32(QByteArray& record, int offset, qint32 value) {
    putUnsigned(record, offset, 4, static_cast<quint32>(value));
}

QString getText(QByteArrayView record, int offset, int width) {
    return decodeCodePage(record.sliced(offset, width).toByteArray());
}

void putText(QByteArray& record, int offset, int width, const QString& text) {
    putBytes(record, offset, width, encodeCodePage(text));
}

QByteArray getBytes(QByteArrayView record, int offset, int width) {
    return record.sliced(offset, width).toByteArray();
}

void putBytes(QByteArray& record, int offset, int width, QByteArrayView bytes) {
    // A longer value is cut at `width`, and then `width - used` is zero, so no padding is written.
    const qsizetype used = std::min<qsizetype>(bytes.size(), width);
    std::copy_n(bytes.data(), used, record.data() + offset);
    std::fill_n(record.data() + offset + used, width - used, ' ');
}

} // namespace zeft
