#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

namespace zeft {

// One record of DATABASE.CFG, the BBS's list of message databases. The program changes only the
// title of the records that name a database it feeds; every other field belongs to the BBS and is
// written back exactly as it was read.
struct DatabaseCfgRecord {
    static constexpr int kSize = 131;

    static constexpr int kFileNameOffset = 0;
    static constexpr int kFileNameWidth = 8;
    QString fileName; // the database's file name, compared trimmed and without regard to case

    static constexpr int kField2Offset = 8;
    static constexpr int kField2Width = 32;
    QByteArray field2;

    static constexpr int kTitleOffset = 40;
    static constexpr int kTitleWidth = 32;
    QString title; // what callers see in the database list: the feed's channel title

    static constexpr int kField4Offset = 72;
    qint16 field4 = 0;

    static constexpr int kField5Offset = 74;
    static constexpr int kField5Width = 1;
    QByteArray field5;

    // Fields 6 to 9: four 16-bit numbers back to back.
    static constexpr int kFields6To9Offset = 75;
    std::array<qint16, 4> fields6To9{};

    // Field 10 is the record's only 32-bit number.
    static constexpr int kField10Offset = 83;
    qint32 field10 = 0;

    // Fields 11 to 18: eight 16-bit numbers back to back.
    static constexpr int kFields11To18Offset = 87;
    std::array<qint16, 8> fields11To18{};

    static constexpr int kField19Offset = 103;
    static constexpr int kField19Width = 1;
    QByteArray field19;

    static constexpr int kField20Offset = 104;
    static constexpr int kField20Width = 27;
    QByteArray field20;

    // Throws ZeftError when `bytes` is not exactly one record.
    static DatabaseCfgRecord decode(QByteArrayView bytes);
    QByteArray encode() const;
};

} // namespace zeft
