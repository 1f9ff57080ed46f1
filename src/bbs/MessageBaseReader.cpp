/*
 * Decodes a DATABASE.CFG image and a database's .DAT and .BIN bytes without ever failing on bad
 * input: problems are collected as sentences beside whatever could still be read. readDatabaseList
 * cuts the image into fixed-size records. readMessageBase walks the .DAT one header at a time,
 * numbering messages from 1, and takes each message's text out of the .BIN by the header's 1-based
 * offset and length, decoded from the code page.
 */
#include "MessageBaseReader.h"

#include "common/CodePage.h"

namespace zeft {

QList<DatabaseCfgRecord> readDatabaseList(QByteArrayView bytes) {
    QList<DatabaseCfgRecord> records;
    for (qsizetype at = 0; at + DatabaseCfgRecord::kSize <= bytes.size();
         at += DatabaseCfgRecord::kSize)
        records.append(DatabaseCfgRecord::decode(bytes.sliced(at, DatabaseCfgRecord::kSize)));
    return records;
}

MessageBaseContents readMessageBase(QByteArrayView dat, QByteArrayView bin, const QString& name) {
    MessageBaseContents contents;
    if (dat.size() % MessageHeader::kSize != 0)
        contents.problems.append(
            QStringLiteral("%1.DAT is %2 bytes long, which is not a whole number of %3-byte "
                           "message headers; the last %4 bytes are not read.")
                .arg(name)
                .arg(dat.size())
                .arg(MessageHeader::kSize)
                .arg(dat.size() % MessageHeader::kSize));
    int number = 0;
    // Stops before a partial header at the end: a 600-byte .DAT gives one 582-byte header, and its
    // last 18 bytes were reported above.
    for (qsizetype at = 0; at + MessageHeader::kSize <= dat.size(); at += MessageHeader::kSize) {
        StoredMessage message;
        message.number = ++number;
        message.header = MessageHeader::decode(dat.sliced(at, MessageHeader::kSize));
        const qint64 offset = message.header.textOffset;
        const qint64 length = message.header.textLength;
        // The offset is 1-based, so offset 1 with length 10 reads .BIN bytes 0 to 9 and needs a
        // .BIN of at least 10 bytes. A header that fails this test is still listed, with an empty
        // text.
        if (offset < 1 || length < 0 || offset - 1 + length > bin.size()) {
            contents.problems.append(
                QStringLiteral("Message %1 of %2.DAT points at a text of %3 bytes at position "
                               "%4, outside %2.BIN, which is %5 bytes long.")
                    .arg(message.number)
                    .arg(name)
                    .arg(length)
                    .arg(offset)
                    .arg(bin.size()));
        } else {
            message.text = decodeCodePage(bin.sliced(offset - 1, length).toByteArray());
        }
        contents.messages.append(message);
    }
    return contents;
}

} // namespace zeft
