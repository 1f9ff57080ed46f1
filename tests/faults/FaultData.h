#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "content/ItemTable.h"

namespace zeft::test {

// The feeds of the fault tests. Every (database, generation) pair has its own items, so a
// message on disk tells by its subject which rebuild wrote it: "<database> g<generation>
// i<item>". The number of items, the length of the texts and the rows without a title change
// from one generation to the next, so that a .DAT of one generation never fits the .BIN of
// another. The feed's first item, the database's last message, has the longest text.
struct FaultItem {
    QString title; // "" for a row that gives no message
    QString description;
};

inline int faultSalt(const QString& database) {
    unsigned salt = 0;
    for (const QChar c : database)
        salt = salt * 31 + c.unicode();
    return int(salt & 0xFFFF);
}

inline QList<FaultItem> faultItems(const QString& database, int generation) {
    const int salt = faultSalt(database);
    const int count = 1 + (generation * 3 + salt) % 5;
    // Now and then a feed whose items all lack a title: the database becomes empty.
    const bool allUntitled = (generation + salt) % 9 == 4;
    QList<FaultItem> items;
    for (int k = 1; k <= count; ++k) {
        FaultItem item;
        if (!allUntitled && (generation + k) % 4 != 0)
            item.title = QStringLiteral("%1 g%2 i%3").arg(database).arg(generation).arg(k);
        item.description =
            QStringLiteral("Text of %1, generation %2, item %3. ")
                .arg(database)
                .arg(generation)
                .arg(k)
                .repeated(1 + (generation * 7 + k * 5 + salt) % 12 + (k == 1 ? 30 : 0));
        items.append(item);
    }
    return items;
}

// The subjects the database holds after a complete rebuild, in file order: the feed's last item
// first, rows without a title left out.
inline QStringList faultSubjects(const QString& database, int generation) {
    QStringList subjects;
    const QList<FaultItem> items = faultItems(database, generation);
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (!it->title.isEmpty())
            subjects.append(it->title);
    }
    return subjects;
}

inline QString faultChannelTitle(const QString& database, int generation) {
    return QStringLiteral("Channel %1 %2").arg(database).arg(generation);
}

// The feed as a server sends it: RSS 2.0 in UTF-8 (the texts hold nothing to escape).
inline QByteArray faultRss(const QString& database, int generation) {
    QString rss = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\">"
                                 "<channel>\n<title>%1</title>\n")
                      .arg(faultChannelTitle(database, generation));
    for (const FaultItem& item : faultItems(database, generation))
        rss += QStringLiteral("<item><title>%1</title><description>%2</description></item>\n")
                   .arg(item.title, item.description);
    rss += QStringLiteral("</channel>\n</rss>\n");
    return rss.toUtf8();
}

// The table the update would extract from that feed.
inline ItemTable faultTable(const QString& database, int generation) {
    const QList<FaultItem> items = faultItems(database, generation);
    ItemTable table;
    table.reshape(int(items.size()));
    table.setCell(0, kTitle, faultChannelTitle(database, generation));
    for (int k = 1; k <= items.size(); ++k) {
        table.setCell(k, kTitle, items.at(k - 1).title);
        table.setCell(k, kDescription, items.at(k - 1).description);
    }
    return table;
}

} // namespace zeft::test
