#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace zeft {

// The fields of an ItemTable row, numbered as the rebuild addresses them.
enum ItemField { kTitle = 1, kLink = 2, kDate = 3, kDescription = 4 };

// One feed's extracted texts: row 0 is the channel, rows 1..lastRow() the items, each with the
// four fields title, link, date and description (1..4). Every cell starts as "".
class ItemTable {
public:
    ItemTable() { resetToSingleCell(); }

    // Rows 0..lastRow, fields 1..4, all "".
    void reshape(int lastRow) { m_rows.assign(size_t(std::max(lastRow, 0) + 1), Row{}); }
    // What the update driver does between feeds: nothing of the previous feed remains, and a
    // table of this shape holds no item row.
    void resetToSingleCell() { m_rows.assign(1, Row{}); }

    int lastRow() const { return int(m_rows.size()) - 1; }
    const QString& cell(int row, int field) const {
        return m_rows.at(size_t(row)).cells.at(size_t(field - 1));
    }
    // Whether the cell's raw value in the feed held markup of its own (any "<": a tag, a comment
    // or a CDATA section). Then the markup is gone from the cell, and every "<", ">" and "]" it
    // still holds came from a character reference: text the feed's author meant to be read.
    bool holdsOwnMarkup(int row, int field) const {
        return m_rows.at(size_t(row)).ownMarkup.at(size_t(field - 1));
    }
    // Which "]]>" of such a cell the feed wrote as markup (numbered from 0 among all "]]>" of the
    // cell), as ParseHTML tells them; the others came from character references and are text.
    const QList<qsizetype>& writtenCdataEnds(int row, int field) const {
        return m_rows.at(size_t(row)).writtenCdataEnds.at(size_t(field - 1));
    }
    // The raw text of the item's fullest body (content:encoded over description, Atom content
    // over summary, then media:description or itunes:summary) as it stands in the document, and
    // the address its relative links are read against. Kept only for the readable rendering.
    const QString& readableSource(int row) const { return m_rows.at(size_t(row)).readableSource; }
    const QString& readableBase(int row) const { return m_rows.at(size_t(row)).readableBase; }
    // Hands the source over to the one caller that renders it, so that a large body is not held
    // twice while it is rendered; the cell is empty afterwards.
    QString takeReadableSource(int row) const {
        return std::exchange(m_rows.at(size_t(row)).readableSource, QString());
    }
    void setReadableSource(int row, QString source, QString base) {
        Row& r = m_rows.at(size_t(row));
        r.readableSource = std::move(source);
        r.readableBase = std::move(base);
    }

    void setCell(int row, int field, const QString& value, bool ownMarkup = false,
                 QList<qsizetype> writtenCdataEnds = {}) {
        Row& r = m_rows.at(size_t(row));
        r.cells.at(size_t(field - 1)) = value;
        r.ownMarkup.at(size_t(field - 1)) = ownMarkup;
        r.writtenCdataEnds.at(size_t(field - 1)) = std::move(writtenCdataEnds);
    }

private:
    struct Row {
        std::array<QString, 4> cells;
        std::array<bool, 4> ownMarkup{};
        std::array<QList<qsizetype>, 4> writtenCdataEnds;
        // Mutable so that the rebuild, which only reads the table, can take it over.
        mutable QString readableSource;
        QString readableBase;
    };
    std::vector<Row> m_rows;
};

} // namespace zeft
