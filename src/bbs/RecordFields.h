#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace zeft {

// Field access for the BBS's packed records: little-endian two's-complement numbers at any byte
// offset, and fixed-width text fields of single-byte characters padded with spaces. The callers
// own the offsets; these only move bytes.

qint16 getInt16(QByteArrayView record, int offset);
qint32 getInt32(QByteArrayView record, int offset);
void putInt16(QByteArray& record, int offset, qint16 value);
void putInt32(QByteArray& record, int offset, qint32 value);

// All `width` characters of a text field, spaces included: callers trim where they compare.
QString getText(QByteArrayView record, int offset, int width);
// Writes `text` in the BBS code page, cut to `width` bytes or padded on the right with spaces.
void putText(QByteArray& record, int offset, int width, const QString& text);

// The raw bytes of a field the program keeps without interpreting them.
QByteArray getBytes(QByteArrayView record, int offset, int width);
// Writes kept bytes back as they were read (a shorter value is padded with spaces).
void putBytes(QByteArray& record, int offset, int width, QByteArrayView bytes);

} // namespace zeft
