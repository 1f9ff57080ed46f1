#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zeft::test {

// Reads the BBS files the way the BBS does, at their byte offsets, independent of the code that
// wrote them.

inline constexpr qsizetype kCfgRecordSize = 131;
inline constexpr qsizetype kHeaderSize = 582;

// A DATABASE.CFG record for `fileName` with `title`; the other fields blank or zero.
QByteArray databaseCfgRecord(const QString& fileName, const QString& title);
// The Title field (offset 40, 32 characters, trimmed) of every record of a DATABASE.CFG image.
QStringList databaseTitles(const QByteArray& cfg);

struct MessageOnDisk {
    QString subject;       // offset 268, 64
    QString databaseName;  // offset 470, 8
    qint32 seqNum = 0;     // offset 256
    qint32 textOffset = 0; // offset 478, 1-based into the .BIN
    qint32 textLength = 0; // offset 482
    QByteArray text;       // the bytes of the .BIN that the header points at
};
// The messages of a database, in file order.
QList<MessageOnDisk> readMessages(const QByteArray& dat, const QByteArray& bin);
QStringList subjects(const QList<MessageOnDisk>& messages);

qint32 littleEndian32(const QByteArray& bytes, qsizetype offset);

} // namespace zeft::test
