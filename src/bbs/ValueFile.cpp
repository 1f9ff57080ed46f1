/*
 * Reads and writes one 32-bit value by its index, counted from 1. Each call first seeks to byte
 * (index - 1) * 4, so the calls may come in any order.
 */
#include "ValueFile.h"

#include "RecordFields.h"
#include "common/Failure.h"

namespace zeft {

namespace {
void seekValue(QFile& file, qint64 index) {
    if (!file.seek((index - 1) * kValueSize))
        throw ZeftError(file.errorString());
}
} // namespace

qint64 valueCount(const QFile& file) {
    return file.size() / kValueSize;
}

qint32 readValue(QFile& file, qint64 index) {
    seekValue(file, index);
    QByteArray bytes = file.read(kValueSize);
    if (file.error() != QFileDevice::NoError)
        throw ZeftError(file.errorString());
    // A short read is padded with zeros to four bytes, so a value cut off by the file's end reads
    // its missing bytes as 0.
    bytes.append(QByteArray(kValueSize - bytes.size(), '\0'));
    return getInt32(bytes, 0);
}

void writeValue(QFile& file, qint64 index, qint32 value) {
    seekValue(file, index);
    QByteArray bytes(kValueSize, '\0');
    putInt32(bytes, 0, value);
    if (file.write(bytes) != kValueSize || !file.flush())
        throw ZeftError(file.errorString());
}

} // namespace zeft
