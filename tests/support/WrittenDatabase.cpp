/*
 * Reads message databases and the DATABASE.CFG list back from their raw bytes with header offsets
 * written out here, and judges whether a .DAT and .BIN form one whole database. readWritten cuts
 * the .DAT into 582-byte headers, reads numbers with readLe32 and keeps text fields as raw padded
 * bytes, taking a text from the .BIN only when liesInside accepts its reference. layoutProblem
 * checks the layout on top of readWritten. unpadded turns a padded field into a string for
 * subjects and databaseTitles, and databaseCfgRecord builds the list record that listedDatabases
 * reads.
 */
#include "WrittenDatabase.h"

#include "RecordBytes.h"
#include "TestSupport.h"

namespace zeft::test {

namespace {

// Where the fields stand in a message header, and the widths of its texts.
constexpr int kField1At = 0;
// Bytes between the named fields, such as 48 to 87 after the author name, are not read.
constexpr int kAuthorNameAt = 8;
constexpr int kAuthorNameWidth = 40;
constexpr int kSystemIdAt = 88;
constexpr int kSystemIdWidth = 80;
constexpr int kTimeStampAt = 252;
constexpr int kSeqNumAt = 256;
constexpr int kSubjectAt = 268;
constexpr int kSubjectWidth = 64;
constexpr int kDateTextAt = 334;
constexpr int kDateTextWidth = 40;
constexpr int kDatabaseNameAt = 470;
constexpr int kDatabaseNameWidth = 8;
constexpr int kTextOffsetAt = 478;
constexpr int kTextLengthAt = 482;

// And in a DATABASE.CFG record.
constexpr int kFileNameAt = 0;
constexpr int kFileNameWidth = 8;
// The 32 bytes between the file name's end and the title are filled with spaces by
// databaseCfgRecord.
constexpr int kTitleAt = 40;
constexpr int kTitleWidth = 32;

// Whether the text at 1-based `offset` of `length` bytes lies inside a .BIN of `binSize` bytes.
// Counted in 64 bits: the header's numbers may be anything.
bool liesInside(qint64 offset, qint64 length, qint64 binSize) {
    // With a 10-byte .BIN, position 11 and length 0 gives 10 <= 10, inside; position 2 and length
    // 10 gives 11, outside. In 64 bits, two values of 2147483647 cannot wrap to a small sum.
    return offset >= 1 && length >= 0 && offset - 1 + length <= binSize;
}

QByteArray fieldOf(const QByteArray& text, int width) {
    // Cut first, then pad, so the result is exactly width bytes: "NEWSLETTERS" at 8 becomes
    // "NEWSLETT".
    return padded(text.left(width), width);
}

} // namespace

QList<WrittenMessage> readWritten(const QByteArray& dat, const QByteArray& bin) {
    QList<WrittenMessage> messages;
    // A partial header at the end is skipped: 583 bytes give one message.
    for (qsizetype at = 0; at + kHeaderSize <= dat.size(); at += kHeaderSize) {
        const QByteArray header = dat.mid(at, kHeaderSize);
        WrittenMessage m;
        m.field1 = readLe32(header, kField1At);
        m.authorName = header.mid(kAuthorNameAt, kAuthorNameWidth);
        m.systemId = header.mid(kSystemIdAt, kSystemIdWidth);
        m.timeStamp = readLe32(header, kTimeStampAt);
        m.seqNum = readLe32(header, kSeqNumAt);
        m.subject = header.mid(kSubjectAt, kSubjectWidth);
        m.dateText = header.mid(kDateTextAt, kDateTextWidth);
        m.databaseName = header.mid(kDatabaseNameAt, kDatabaseNameWidth);
        // readLe32 is signed, so a header value of 0x80000000 or more reads negative and fails
        // liesInside.
        m.textOffset = readLe32(header, kTextOffsetAt);
        m.textLength = readLe32(header, kTextLengthAt);
        if (liesInside(m.textOffset, m.textLength, bin.size()))
            m.text = bin.mid(qsizetype(m.textOffset) - 1, m.textLength);
        messages.append(m);
    }
    return messages;
}

QList<WrittenMessage> readWritten(const QString& directory, const QString& name) {
    const QString stem = directory + QLatin1Char('/') + name;
    return readWritten(readFile(stem + QStringLiteral(".DAT")),
                       readFile(stem + QStringLiteral(".BIN")));
}

QString layoutProblem(const QByteArray& dat, const QByteArray& bin) {
    // Checked before reading, since readWritten would silently drop a tail.
    if (dat.size() % kHeaderSize != 0)
        return QStringLiteral(".DAT of %1 bytes is not a whole number of headers").arg(dat.size());
    qint64 next = 1; // where the next text must start
    const QList<WrittenMessage> messages = readWritten(dat, bin);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const WrittenMessage& m = messages.at(i);
        // The first text must start at 1 and each next one where the one before ended: a text at 1
        // of 5 bytes sets next to 6.
        if (m.textOffset != next || !liesInside(m.textOffset, m.textLength, bin.size()))
            return QStringLiteral("message %1 (%2) points at %3+%4 in a .BIN of %5 bytes")
                .arg(i + 1)
                .arg(unpadded(m.subject))
                .arg(m.textOffset)
                .arg(m.textLength)
                .arg(bin.size());
        // Summed in 64 bits; the checks above keep both values in range.
        next = qint64(m.textOffset) + m.textLength;
    }
    // Texts of 5 and 3 bytes end with next at 9, so the .BIN must be 8 bytes; an empty .DAT
    // requires an empty .BIN.
    if (next - 1 != bin.size())
        return QStringLiteral(".BIN holds %1 bytes, the texts %2").arg(bin.size()).arg(next - 1);
    return {};
}

QString unpadded(const QByteArray& field) {
    QByteArray text = field;
    // Only trailing spaces are taken off; NUL padding or leading spaces stay in the text.
    while (text.endsWith(' '))
        text.chop(1);
    return QString::fromLatin1(text);
}

QStringList subjects(const QList<WrittenMessage>& messages) {
    QStringList out;
    for (const WrittenMessage& m : messages)
        out.append(unpadded(m.subject));
    return out;
}

QList<ListedDatabase> listedDatabases(const QByteArray& cfg) {
    QList<ListedDatabase> list;
    // Records lie at multiples of 131 bytes; a shorter tail yields none.
    for (qsizetype at = 0; at + kCfgRecordSize <= cfg.size(); at += kCfgRecordSize)
        list.append(
            {cfg.mid(at + kFileNameAt, kFileNameWidth), cfg.mid(at + kTitleAt, kTitleWidth)});
    return list;
}

QStringList databaseTitles(const QByteArray& cfg) {
    QStringList titles;
    for (const ListedDatabase& listed : listedDatabases(cfg))
        titles.append(unpadded(listed.title));
    return titles;
}

QByteArray databaseCfgRecord(const QString& fileName, const QString& title) {
    // Name padded to 8, spaces up to 40, title padded to 32 (ending at 72), then NULs to 131.
    QByteArray record = fieldOf(fileName.toLatin1(), kFileNameWidth);
    record += QByteArray(kTitleAt - record.size(), ' ');
    record += fieldOf(title.toLatin1(), kTitleWidth);
    return record + QByteArray(kCfgRecordSize - record.size(), '\0');
}

} // namespace zeft::test
