#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

namespace zeft {

// One record of DATABASE.CFG, the BBS's list of message databases. The program changes only the
// title of the records that name a database it feeds; every other field belongs to the BBS and is
// written back exactly as it was read. The fields stand here in file order; DatabaseCfgRecord.cpp
// declares their widths once.
struct DatabaseCfgRecord {
    static constexpr int kSize = 131;

    // The database's file name, 8 characters, compared trimmed and without regard to case.
    QString fileName;
    QByteArray field2; // 32 bytes
    // What callers see in the database list, 32 characters: the feed's channel title.
    QString title;
    qint16 field4 = 0;
    QByteArray field5; // 1 byte

    // Fields 6 to 9: four 16-bit numbers back to back.
    std::array<qint16, 4> fields6To9{};

    // Field 10 is the record's only 32-bit number.
    qint32 field10 = 0;

    // Fields 11 to 18: eight 16-bit numbers back to back.
    std::array<qint16, 8> fields11To18{};

    QByteArray field19; // 1 byte
    QByteArray field20; // 27 bytes

    // Throws ZeftError when `bytes` is not exactly one record.
    static DatabaseCfgRecord decode(QByteArrayView bytes);
    QByteArray encode() const;
};

} // namespace zeft
