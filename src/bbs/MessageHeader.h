#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zeft {

// One record of a message database's .DAT file: the header the BBS shows a caller and the place
// of the message text in the .BIN file. A default header carries the fixed values the program
// writes into the fields whose meaning is the BBS's own; the rebuild fills in the named fields.
// Unnamed text fields are kept as raw bytes so that a header read from the BBS is written back
// unchanged.
struct MessageHeader {
    static constexpr int kSize = 582;

    static constexpr int kField1Offset = 0;
    qint32 field1 = 1;
    static constexpr int kField2Offset = 4;
    qint32 field2 = 0;

    static constexpr int kAuthorNameOffset = 8;
    static constexpr int kAuthorNameWidth = 40;
    QString authorName;

    static constexpr int kField4Offset = 48;
    static constexpr int kField4Width = 40;
    QByteArray field4;

    // The system id of network 1, as decimal text.
    static constexpr int kSystemIdOffset = 88;
    static constexpr int kSystemIdWidth = 80;
    QString systemId;

    static constexpr int kField6Offset = 168;
    static constexpr int kField6Width = 80;
    QByteArray field6;

    static constexpr int kField7Offset = 248;
    qint16 field7 = 1;
    static constexpr int kField8Offset = 250;
    qint16 field8 = 0;

    // Seconds since 1970-01-01 00:00:00 of the local wall clock, not of UTC.
    static constexpr int kTimeStampOffset = 252;
    qint32 timeStamp = 0;

    // The message's number from the BBS's global counter DBSEQ.DAT.
    static constexpr int kSeqNumOffset = 256;
    qint32 seqNum = 0;

    static constexpr int kField11Offset = 260;
    qint32 field11 = 0;
    static constexpr int kField12Offset = 264;
    qint32 field12 = 0;

    static constexpr int kSubjectOffset = 268;
    static constexpr int kSubjectWidth = 64;
    QString subject;

    static constexpr int kField14Offset = 332;
    qint16 field14 = 0;

    static constexpr int kDateTextOffset = 334;
    static constexpr int kDateTextWidth = 40;
    QString dateText;

    // Directly behind the date text: the record has no gaps.
    static constexpr int kField16Offset = 374;
    qint32 field16 = 0;
    static constexpr int kField17Offset = 378;
    qint32 field17 = 0;

    static constexpr int kField18Offset = 382;
    static constexpr int kField18Width = 12;
    QByteArray field18;
    static constexpr int kField19Offset = 394;
    static constexpr int kField19Width = 64;
    QByteArray field19;

    static constexpr int kField20Offset = 458;
    qint32 field20 = 0;
    static constexpr int kField21Offset = 462;
    qint32 field21 = 0;
    static constexpr int kField22Offset = 466;
    qint32 field22 = 0;

    static constexpr int kDatabaseNameOffset = 470;
    static constexpr int kDatabaseNameWidth = 8;
    QString databaseName;

    // 1-based byte position of the message text in the .BIN file, and its length in bytes.
    static constexpr int kTextOffsetOffset = 478;
    qint32 textOffset = 0;
    static constexpr int kTextLengthOffset = 482;
    qint32 textLength = 0;

    static constexpr int kField26Offset = 486;
    qint16 field26 = 0;
    static constexpr int kField27Offset = 488;
    qint16 field27 = 0;
    static constexpr int kField28Offset = 490;
    qint32 field28 = 0;

    static constexpr int kField29Offset = 494;
    static constexpr int kField29Width = 24;
    QByteArray field29;
    static constexpr int kField30Offset = 518;
    static constexpr int kField30Width = 64;
    QByteArray field30;

    // Throws ZeftError when `bytes` is not exactly one header.
    static MessageHeader decode(QByteArrayView bytes);
    QByteArray encode() const;
};

} // namespace zeft
