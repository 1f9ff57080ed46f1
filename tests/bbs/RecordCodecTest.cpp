/*
 * Checks the two fixed-size record codecs against byte layouts written out here by hand: a
 * 131-byte DATABASE.CFG record and a 582-byte message header. Each test builds bytes with the
 * little-endian and padding helpers, then decodes or encodes them and compares field by field at
 * fixed offsets. Round trips over scrambled buffers show that bytes in fields the codec has no
 * name for come back unchanged. The length tests show that decode refuses any other size. The
 * header text test selects a code page first, because the expected bytes depend on it.
 */
#include <QHash>

#include <gtest/gtest.h>

#include "bbs/DatabaseCfgRecord.h"
#include "bbs/MessageHeader.h"
#include "common/CodePage.h"
#include "common/Failure.h"
#include "support/RecordBytes.h"

namespace zeft {
namespace {

using test::le16;
using test::le32;
using test::padded;
using test::readLe16;
using test::readLe32;
using test::scrambledBytes;

// A DATABASE.CFG record as the BBS would hold it, built byte by byte.
QByteArray handMadeCfgRecord() {
    QByteArray r;
    r += padded("news", 8);                              // 0   file name
    r += padded("kept text two", 32);                    // 8
    r += padded("Old Title", 32);                        // 40  title
    // -2 is written as the bytes FE FF, so reading it back as -2 shows the field is decoded as
    // signed little-endian.
    r += le16(-2);                                       // 72
    r += "Y";                                            // 74
    // 32767 here and -32768 below are the two ends of the signed 16-bit range, so reading either
    // as unsigned or in the wrong byte order would give a different number.
    r += le16(300) + le16(-300) + le16(7) + le16(32767); // 75, 77, 79, 81
    r += le32(0x12345678);                               // 83  the one 32-bit field
    for (int v : {1, 2, 3, 4, 5, 6, 7, -32768})
        r += le16(v);        // 87 .. 101
    r += "N";                // 103
    r += padded("tail", 27); // 104
    return r;
}

TEST(DatabaseCfgRecord, DecodesEveryFieldAtItsOffset) {
    const QByteArray bytes = handMadeCfgRecord();
    // 131 is the sum of the widths above: 8 + 32 + 32 + 2 + 1 + 4×2 + 4 + 8×2 + 1 + 27.
    ASSERT_EQ(bytes.size(), 131);
    const DatabaseCfgRecord r = DatabaseCfgRecord::decode(bytes);
    // Text fields come back with their padding. The file name keeps its four trailing spaces, and
    // the title is the 32 bytes read as Latin-1, not trimmed.
    EXPECT_EQ(r.fileName, "news    ");
    EXPECT_EQ(r.field2, padded("kept text two", 32));
    EXPECT_EQ(r.title, QString::fromLatin1(padded("Old Title", 32)));
    EXPECT_EQ(r.field4, -2);
    EXPECT_EQ(r.field5, "Y");
    EXPECT_EQ(r.fields6To9[0], 300);
    EXPECT_EQ(r.fields6To9[1], -300);
    EXPECT_EQ(r.fields6To9[2], 7);
    EXPECT_EQ(r.fields6To9[3], 32767);
    EXPECT_EQ(r.field10, 0x12345678);
    EXPECT_EQ(r.fields11To18[0], 1);
    EXPECT_EQ(r.fields11To18[7], -32768);
    EXPECT_EQ(r.field19, "N");
    EXPECT_EQ(r.field20, padded("tail", 27));
}

TEST(DatabaseCfgRecord, ChangingTheTitleTouchesOnlyItsBytes) {
    for (unsigned seed : {1u, 2u, 3u}) {
        // Seed 1 uses the hand-made record. Seeds 2 and 3 use 131 scrambled bytes, so every byte
        // outside the title may hold any value and must still come back as it was.
        const QByteArray original = seed == 1 ? handMadeCfgRecord() : scrambledBytes(131, seed);
        DatabaseCfgRecord r = DatabaseCfgRecord::decode(original);
        EXPECT_EQ(r.encode(), original) << "round trip, seed " << seed;
        r.title = QStringLiteral("A new title");
        const QByteArray changed = r.encode();
        ASSERT_EQ(changed.size(), 131);
        // Bytes 0 to 39 and 72 to 130 are compared whole, so any change outside the 32 title bytes
        // at offset 40 fails the test. The new title is padded with spaces to 32 bytes.
        EXPECT_EQ(changed.left(40), original.left(40)) << "seed " << seed;
        EXPECT_EQ(changed.mid(40, 32), padded("A new title", 32)) << "seed " << seed;
        EXPECT_EQ(changed.mid(72), original.mid(72)) << "seed " << seed;
    }
}

TEST(RecordCodecs, DecodeRefusesAWrongLength) {
    // 130 and 132 lie one byte either side of the record size.
    for (int size : {0, 130, 132}) {
        EXPECT_THROW(DatabaseCfgRecord::decode(QByteArray(size, ' ')), ZeftError) << size;
    }
    // 582 is the header size. 131, the size of a DATABASE.CFG record, checks that a record of the
    // other kind is refused as well.
    for (int size : {0, 581, 583, 131}) {
        EXPECT_THROW(MessageHeader::decode(QByteArray(size, ' ')), ZeftError) << size;
    }
}

// The documented layout of a message header, written out independently of the codec.
struct HeaderField {
    const char* name;
    int offset;
    int width;
    bool number;
    qint64 fixedValue; // what a default header holds (numbers), ignored for text
};
// These are thirty fields whose widths add up to 582. A default header holds 1 in field 1 and
// field 7 and 0 in every other number, and any text field not set below must be all spaces.
constexpr HeaderField kHeaderLayout[] = {
    {"field 1", 0, 4, true, 1},         {"field 2", 4, 4, true, 0},
    {"AuthorName", 8, 40, false, 0},    {"field 4", 48, 40, false, 0},
    {"SystemId", 88, 80, false, 0},     {"field 6", 168, 80, false, 0},
    {"field 7", 248, 2, true, 1},       {"field 8", 250, 2, true, 0},
    {"TimeStamp", 252, 4, true, 0},     {"SeqNum", 256, 4, true, 0},
    {"field 11", 260, 4, true, 0},      {"field 12", 264, 4, true, 0},
    {"Subject", 268, 64, false, 0},     {"field 14", 332, 2, true, 0},
    {"DateText", 334, 40, false, 0},    {"field 16", 374, 4, true, 0},
    {"field 17", 378, 4, true, 0},      {"field 18", 382, 12, false, 0},
    {"field 19", 394, 64, false, 0},    {"field 20", 458, 4, true, 0},
    {"field 21", 462, 4, true, 0},      {"field 22", 466, 4, true, 0},
    {"DatabaseName", 470, 8, false, 0}, {"TextOffset", 478, 4, true, 0},
    {"TextLength", 482, 4, true, 0},    {"field 26", 486, 2, true, 0},
    {"field 27", 488, 2, true, 0},      {"field 28", 490, 4, true, 0},
    {"field 29", 494, 24, false, 0},    {"field 30", 518, 64, false, 0},
};

TEST(MessageHeader, WritesNamedAndFixedFieldsAtTheirOffsets) {
    MessageHeader h;
    h.authorName = QStringLiteral("ZEFT");
    h.systemId = QStringLiteral("42");
    h.timeStamp = 1165845909;
    h.seqNum = -7;
    h.subject = QStringLiteral("Subject line");
    h.dateText = QStringLiteral("Mon Dec 11, 2006 14:05:09 +0100");
    h.databaseName = QStringLiteral("NEWS");
    h.textOffset = 0x01020304;
    h.textLength = 583;
    const QByteArray bytes = h.encode();
    ASSERT_EQ(bytes.size(), 582);

    const QHash<QString, qint64> numbers{
        {"TimeStamp", 1165845909}, {"SeqNum", -7}, {"TextOffset", 0x01020304}, {"TextLength", 583}};
    const QHash<QString, const char*> texts{{"AuthorName", "ZEFT"},
                                            {"SystemId", "42"},
                                            {"Subject", "Subject line"},
                                            {"DateText", "Mon Dec 11, 2006 14:05:09 +0100"},
                                            {"DatabaseName", "NEWS"}};
    int end = 0;
    for (const HeaderField& f : kHeaderLayout) {
        // Each offset must equal the end of the field before, so the table covers the bytes with
        // no gap or overlap; the check after the loop confirms the total.
        EXPECT_EQ(f.offset, end) << f.name << " must follow the previous field without a gap";
        end = f.offset + f.width;
        if (f.number) {
            // A number named in the hash must hold the value set above, and any other number must
            // hold its fixedValue. For example, field 7 at offset 248 must read 1 from the bytes
            // 01 00.
            const qint64 expected = numbers.value(QString::fromLatin1(f.name), f.fixedValue);
            const qint64 actual =
                f.width == 4 ? readLe32(bytes, f.offset) : readLe16(bytes, f.offset);
            EXPECT_EQ(actual, expected) << f.name;
        } else {
            const char* text = texts.value(QString::fromLatin1(f.name), "");
            EXPECT_EQ(bytes.mid(f.offset, f.width), padded(text, f.width)) << f.name;
        }
    }
    EXPECT_EQ(end, 582);
}

TEST(MessageHeader, DecodesNamedFieldsFromAHandMadeBuffer) {
    // Starting from scrambled bytes and overwriting only the named fields leaves arbitrary values
    // in the unnamed ones, which the round trip below must keep.
    QByteArray bytes = scrambledBytes(582, 9);
    bytes.replace(8, 40, padded("Someone", 40));
    bytes.replace(88, 80, padded("1234", 80));
    bytes.replace(252, 4, le32(2147483647));
    bytes.replace(256, 4, le32(3999999));
    bytes.replace(268, 64, padded("A subject", 64));
    bytes.replace(334, 40, padded("Tue, 05 Dec 2006", 40));
    // NEWSFEED fills all 8 bytes, so the decoded name carries no padding.
    bytes.replace(470, 8, "NEWSFEED");
    bytes.replace(478, 4, le32(1));
    // -1 and 2147483647 both read back as themselves, which checks the 32-bit fields as signed at
    // both ends of their range.
    bytes.replace(482, 4, le32(-1));
    const MessageHeader h = MessageHeader::decode(bytes);
    EXPECT_EQ(h.authorName, QString::fromLatin1(padded("Someone", 40)));
    EXPECT_EQ(h.systemId, QString::fromLatin1(padded("1234", 80)));
    EXPECT_EQ(h.timeStamp, 2147483647);
    EXPECT_EQ(h.seqNum, 3999999);
    EXPECT_EQ(h.subject, QString::fromLatin1(padded("A subject", 64)));
    EXPECT_EQ(h.dateText, QString::fromLatin1(padded("Tue, 05 Dec 2006", 40)));
    EXPECT_EQ(h.databaseName, "NEWSFEED");
    EXPECT_EQ(h.textOffset, 1);
    EXPECT_EQ(h.textLength, -1);
    // Every byte, the fields of the BBS's own included, survives a round trip.
    EXPECT_EQ(h.encode(), bytes);
    for (unsigned seed : {4u, 5u}) {
        const QByteArray other = scrambledBytes(582, seed);
        EXPECT_EQ(MessageHeader::decode(other).encode(), other) << "seed " << seed;
    }
}

TEST(MessageHeader, TextFieldsAreCutAndPaddedInWrittenBytes) {
    // The expected bytes assume windows-1252, where the euro sign is 0x80. Selecting it first
    // means the result does not depend on whichever page was selected before.
    ASSERT_TRUE(selectCodePage(QStringLiteral("windows-1252"), nullptr));
    struct Case {
        const char* name;
        QString subject;
        QByteArray expected; // the 64 bytes of Subject
    };
    // Index 63 is the 64th character, so a Y as the last expected byte shows that the cut falls
    // exactly after 64 characters.
    const QString seventy = QString(70, QLatin1Char('x')).replace(63, 1, QLatin1Char('Y'));
    // A character the code page lacks falls back to its base letter when it has one, and to '?'
    // otherwise. A character beyond the basic plane takes two UTF-16 units but writes one '?', so
    // the 63 z's fill the field and END is cut off.
    const Case cases[] = {
        {"70 characters keep the first 64", seventy, seventy.left(64).toLatin1()},
        {"3 characters and 61 spaces", "abc", padded("abc", 64)},
        {"empty gives spaces", "", QByteArray(64, ' ')},
        {"euro sign is one code-page byte", QString::fromUtf8("5 \u20ac"), padded("5 \x80", 64)},
        {"o with double acute becomes o", QString::fromUtf8("G\u0151z"), padded("Goz", 64)},
        {"no form and no base letter gives ?", QString::fromUtf8("\u4e2d!"), padded("?!", 64)},
        {"a character beyond the basic plane is one byte",
         QString::fromUtf8("\U0001F600") + QString(63, QLatin1Char('z')) + "END",
         "?" + QByteArray(63, 'z')},
    };
    for (const Case& c : cases) {
        MessageHeader h;
        h.subject = c.subject;
        EXPECT_EQ(h.encode().mid(268, 64), c.expected) << c.name;
        // Field 14 at offset 332 starts right after the 64 subject bytes. Reading 0 there shows
        // that a long subject is not written past its field.
        EXPECT_EQ(h.encode().mid(332, 2), le16(0)) << c.name << ": the next field is untouched";
    }
}

} // namespace
} // namespace zeft
