#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zeft {

// One record of a message database's .DAT file: the header the BBS shows a caller and the place
// of the message text in the .BIN file. A default header carries the fixed values the program
// writes into the fields whose meaning is the BBS's own; the rebuild fills in the named fields.
// Unnamed text fields are kept as raw bytes so that a header read from the BBS is written back
// unchanged. The fields stand here in file order; MessageHeader.cpp declares their widths once.
struct MessageHeader {
    static constexpr int kSize = 582;

    qint32 field1 = 1;
    qint32 field2 = 0;
    QString authorName; // 40 characters
    QByteArray field4;  // 40 bytes
    // The system id of network 1, as decimal text; 80 characters.
    QString systemId;
    QByteArray field6; // 80 bytes
    qint16 field7 = 1;
    qint16 field8 = 0;
    // Seconds since 1970-01-01 00:00:00 of the local wall clock, not of UTC.
    qint32 timeStamp = 0;
    // The message's number from the BBS's global counter DBSEQ.DAT.
    qint32 seqNum = 0;
    qint32 field11 = 0;
    qint32 field12 = 0;
    QString subject; // 64 characters
    qint16 field14 = 0;
    QString dateText; // 40 characters
    qint32 field16 = 0;
    qint32 field17 = 0;
    QByteArray field18; // 12 bytes
    QByteArray field19; // 64 bytes
    qint32 field20 = 0;
    qint32 field21 = 0;
    qint32 field22 = 0;
    QString databaseName; // 8 characters
    // 1-based byte position of the message text in the .BIN file, and its length in bytes.
    qint32 textOffset = 0;
    qint32 textLength = 0;
    qint16 field26 = 0;
    qint16 field27 = 0;
    qint32 field28 = 0;
    QByteArray field29; // 24 bytes
    QByteArray field30; // 64 bytes

    // Throws ZeftError when `bytes` is not exactly one header.
    static MessageHeader decode(QByteArrayView bytes);
    QByteArray encode() const;
};

} // namespace zeft
