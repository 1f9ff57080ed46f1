#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include "DatabaseCfgRecord.h"
#include "MessageHeader.h"

namespace zeft {

// Reading the BBS's message files back from their bytes, checking them on the way: the sysop's
// reader and the fuzz targets use these, so they must survive any bytes at all.

// The records of a DATABASE.CFG image; a shorter piece at its end is no record and is ignored.
QList<DatabaseCfgRecord> readDatabaseList(QByteArrayView bytes);

struct StoredMessage {
    int number = 0; // position in the .DAT, from 1
    MessageHeader header;
    QString text; // "" when the header points outside the .BIN
};

struct MessageBaseContents {
    QList<StoredMessage> messages;
    // What is wrong with the files, one sentence each; empty when they are sound.
    QStringList problems;
};

// The messages of a database from the bytes of its .DAT and .BIN (`name` only labels the
// problems). A .DAT that is not a whole number of headers is a problem, and its complete headers
// are still read; so is a header whose text lies outside the .BIN.
MessageBaseContents readMessageBase(QByteArrayView dat, QByteArrayView bin, const QString& name);

} // namespace zeft
