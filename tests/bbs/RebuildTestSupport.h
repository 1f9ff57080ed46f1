#pragma once

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <utility>

#include "bbs/TimeStamps.h"
#include "content/ItemTable.h"
#include "support/RecordBytes.h"
#include "support/TestSupport.h"

namespace zeft::test {

// Stands the clock at one moment for as long as it lives.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& moment)
        : m_previous(setClock([moment] { return moment; })) {}
    ~FixedClock() { setClock(m_previous); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

private:
    ClockFunction m_previous;
};

// 2006-12-11 14:05:09 one hour east of UTC, the moment most rebuild tests stand at.
inline QDateTime standardMoment() {
    return QDateTime(QDate(2006, 12, 11), QTime(14, 5, 9), QTimeZone(3600));
}
// Its local stamp: the wall clock counted as if it were UTC.
inline constexpr qint32 kStandardStamp = 1165845909;

struct Item {
    QString title;
    QString link;
    QString date;
    QString description;
};

inline ItemTable makeTable(const QString& channelTitle, const QString& channelLink,
                           const QList<Item>& items) {
    ItemTable table;
    table.reshape(int(items.size()));
    table.setCell(0, kTitle, channelTitle);
    table.setCell(0, kLink, channelLink);
    for (int i = 0; i < items.size(); ++i) {
        table.setCell(i + 1, kTitle, items.at(i).title);
        table.setCell(i + 1, kLink, items.at(i).link);
        table.setCell(i + 1, kDate, items.at(i).date);
        table.setCell(i + 1, kDescription, items.at(i).description);
    }
    return table;
}

// A DATABASE.CFG record as the BBS keeps it, with recognisable bytes in the fields ZEFT keeps.
inline QByteArray cfgRecord(const char* fileName, const char* title, int marker) {
    QByteArray r = padded(fileName, 8) + padded("kept", 32) + padded(title, 32);
    r += le16(marker) + "K" + le16(1) + le16(2) + le16(3) + le16(4) + le32(0x01020304 + marker);
    for (int i = 0; i < 8; ++i)
        r += le16(marker + i);
    r += "Z" + padded("end", 27);
    return r;
}

} // namespace zeft::test
