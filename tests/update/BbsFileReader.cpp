/*
 * Reads and builds the fixed-width Latin-1 fields of DATABASE.CFG records and message headers at
 * their byte offsets, so tests can check the files without the code that writes them. Text fields
 * are space-padded and trimmed on reading. Numbers are 32-bit little-endian, and a header's
 * 1-based text offset selects its bytes from the .BIN.
 */
#include "BbsFileReader.h"

namespace zeft::test {

namespace {

QString textField(const QByteArray& bytes, qsizetype offset, qsizetype width) {
    // trimmed drops both the space padding and surrounding spaces of the text itself.
    return QString::fromLatin1(bytes.mid(offset, width)).trimmed();
}

QByteArray padded(const QString& text, qsizetype width) {
    // Cut to `width`, then padded with spaces: "ab" at width 8 gives "ab" and six spaces.
    QByteArray field = text.toLatin1().left(width);
    return field + QByteArray(width - field.size(), ' ');
}

} // namespace

qint32 littleEndian32(const QByteArray& bytes, qsizetype offset) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return qint32(value);
}

QByteArray databaseCfgRecord(const QString& fileName, const QString& title) {
    // 8 + 32 + 32 = 72 bytes; the zeros fill the record out to kCfgRecordSize.
    QByteArray record = padded(fileName, 8) + padded(QString(), 32) + padded(title, 32);
    record.append(QByteArray(kCfgRecordSize - record.size(), '\0'));
    return record;
}

QStringList databaseTitles(const QByteArray& cfg) {
    QStringList titles;
    // A trailing piece shorter than a record is ignored.
    for (qsizetype at = 0; at + kCfgRecordSize <= cfg.size(); at += kCfgRecordSize)
        titles.append(textField(cfg, at + 40, 32));
    return titles;
}

QList<MessageOnDisk> readMessages(const QByteArray& dat, const QByteArray& bin) {
    QList<MessageOnDisk> messages;
    for (qsizetype at = 0; at + kHeaderSize <= dat.size(); at += kHeaderSize) {
        MessageOnDisk message;
        message.subject = textField(dat, at + 268, 64);
        message.databaseName = textField(dat, at + 470, 8);
        message.seqNum = littleEndian32(dat, at + 256);
        message.textOffset = littleEndian32(dat, at + 478);
        message.textLength = littleEndian32(dat, at + 482);
        // The offset is 1-based, hence the -1.
        message.text = bin.mid(message.textOffset - 1, message.textLength);
        messages.append(message);
    }
    return messages;
}

QStringList subjects(const QList<MessageOnDisk>& messages) {
    QStringList out;
    for (const MessageOnDisk& message : messages)
        out.append(message.subject);
    return out;
}

} // namespace zeft::test
