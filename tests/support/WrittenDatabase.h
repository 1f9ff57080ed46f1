#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zeft::test {

// A message database read back from the bytes on disk, the way the BBS reads it: NAME.DAT a
// sequence of 582-byte headers, each pointing at its text in NAME.BIN by a 1-based position and
// a length. The offsets are written out here on their own, not taken from the program's record
// codecs, so that a field written at a wrong place shows as a wrong value in the tests.

inline constexpr int kHeaderSize = 582;

// A message as its header and the .BIN hold it. Text fields are the bytes as written, padding
// included, so that a field cut short, padded with something else or moved shows.
struct WrittenMessage {
    qint32 field1 = 0;
    QByteArray authorName; // 40 bytes
    QByteArray systemId;   // 80 bytes
    qint32 timeStamp = 0;
    qint32 seqNum = 0;
    QByteArray subject;      // 64 bytes
    QByteArray dateText;     // 40 bytes
    QByteArray databaseName; // 8 bytes
    qint32 textOffset = 0;   // 1-based position in the .BIN
    qint32 textLength = 0;
    // The bytes of the .BIN the header points at; empty when they do not all lie inside it.
    QByteArray text;
};

// The messages of the .DAT image `dat` in file order, with their texts from `bin`. Bytes after
// the last whole header are no message; layoutProblem() tells whether there are any.
QList<WrittenMessage> readWritten(const QByteArray& dat, const QByteArray& bin);
// The same for the database `name` in `directory`; a missing file reads as empty.
QList<WrittenMessage> readWritten(const QString& directory, const QString& name);

// What keeps `dat` and `bin` from being one whole database, for failure messages; empty when
// nothing does. Whole means: the .DAT is a whole number of headers, every text starts where the
// one before it ended (the first at position 1), and the texts fill the .BIN exactly.
QString layoutProblem(const QByteArray& dat, const QByteArray& bin);

// A text field as the BBS shows it: Latin-1, without the spaces it is padded with.
QString unpadded(const QByteArray& field);
// The subjects of `messages`, unpadded, in file order.
QStringList subjects(const QList<WrittenMessage>& messages);

// DATABASE.CFG, the list of databases: records of 131 bytes, the database's file name at 0
// (8 bytes) and its title at 40 (32 bytes). Bytes after the last whole record are no record.
inline constexpr int kCfgRecordSize = 131;

// A record's fields as written, padding included.
struct ListedDatabase {
    QByteArray fileName; // 8 bytes
    QByteArray title;    // 32 bytes
};
QList<ListedDatabase> listedDatabases(const QByteArray& cfg);
// The titles of listedDatabases(cfg), unpadded, in file order.
QStringList databaseTitles(const QByteArray& cfg);

// A record for `fileName` with `title`, the other fields blank or zero.
QByteArray databaseCfgRecord(const QString& fileName, const QString& title);

} // namespace zeft::test
