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

// A cell's text once it is read: markup gone from a value that had its own (see holdsOwnMarkup),
// and which "]]>" of it the feed wrote as markup.
struct CellText {
    QString text;
    bool ownMarkup = false;
    QList<qsizetype> writtenCdataEnds;
};

// A value of the feed as a cell holds it: ParseHTML's text without spaces at its ends. `raw` is
// the value exactly as it stands between its element's tags.
CellText convertValue(QStringView raw);

// One feed's extracted texts: row 0 is the channel, rows 1..lastRow() the items, each with the
// four fields title, link, date and description (1..4). Every cell starts as "".
//
// The feed scan leaves most cells as a stretch of the document, which the table keeps (shared,
// not copied); a cell is converted to text when it is first asked for. A value can be most of a
// 32 MiB document, and several values can run over the same text in a broken feed: converted
// all at once they would be held side by side, converted one by one they are not.
class ItemTable {
public:
    // A table of this shape holds no item row.
    ItemTable() { reshape(0); }

    // Rows 0..lastRow, fields 1..4, all "".
    void reshape(int lastRow) { m_rows.assign(size_t(std::max(lastRow, 0) + 1), Row{}); }

    int lastRow() const { return int(m_rows.size()) - 1; }
    const QString& cell(int row, int field) const { return converted(row, field).text; }
    // Whether the cell's raw value in the feed held markup of its own (any "<": a tag, a comment
    // or a CDATA section). Then the markup is gone from the cell, and every "<", ">" and "]" it
    // still holds came from a character reference: text the feed's author meant to be read.
    bool holdsOwnMarkup(int row, int field) const { return converted(row, field).ownMarkup; }
    // Which "]]>" of such a cell the feed wrote as markup (numbered from 0 among all "]]>" of the
    // cell), as ParseHTML tells them; the others came from character references and are text.
    const QList<qsizetype>& writtenCdataEnds(int row, int field) const {
        return converted(row, field).writtenCdataEnds;
    }
    // Hands the cell over to the one caller that writes it into a message, so that a large value
    // is not held twice while it is cleaned; the cell is empty afterwards.
    CellText takeCell(int row, int field) const {
        CellText taken = std::move(converted(row, field));
        slot(row, field) = Slot{};
        return taken;
    }
    // How much text the row holds, converted or not, in UTF-16 units: what making its message
    // costs, roughly, in time and memory.
    qsizetype rowSize(int row) const;
    // Lets go of everything the row holds: the rebuild is done with it.
    void releaseRow(int row) const { m_rows.at(size_t(row)) = Row{}; }

    // The raw text of the item's fullest body (content:encoded over description, Atom content
    // over summary, then media:description or itunes:summary) as it stands in the document, and
    // the address its relative links are read against. Kept only for the readable rendering.
    // The text is where it lies, in the document or in the value set for it, so that a large
    // body is not copied to be rendered: valid while the row is not released or set again.
    QStringView readableSource(int row) const;
    const QString& readableBase(int row) const { return m_rows.at(size_t(row)).readableBase; }
    void setReadableSource(int row, QString source, QString base);

    void setCell(int row, int field, const QString& value, bool ownMarkup = false,
                 QList<qsizetype> writtenCdataEnds = {}) {
        Slot& s = slot(row, field);
        s = Slot{};
        s.value = CellText{value, ownMarkup, std::move(writtenCdataEnds)};
    }

    // The document that pending values are stretches of, and the address that an RSS link is
    // read against.
    void setDocument(const QString& document, const QString& documentUrl) {
        m_document = document;
        m_documentUrl = documentUrl;
    }
    // The cell's value is the document's text from `begin` to `end`, to be converted as ParseHTML
    // reads a value; `isRssLink`: a link read against the document's address once converted.
    void setPendingCell(int row, int field, qsizetype begin, qsizetype end, bool isRssLink) {
        Slot& s = slot(row, field);
        s = Slot{};
        s.pending = Range{begin, end};
        s.isRssLink = isRssLink;
    }
    // The same for the readable source.
    void setPendingReadableSource(int row, qsizetype begin, qsizetype end, QString base);

private:
    struct Range {
        qsizetype begin = -1;
        qsizetype end = -1;
    };
    struct Slot {
        CellText value;
        Range pending;
        bool isRssLink = false;
    };
    struct Row {
        std::array<Slot, 4> cells;
        QString readableSource;
        Range readablePending;
        QString readableBase;
    };

    Slot& slot(int row, int field) const {
        return m_rows.at(size_t(row)).cells.at(size_t(field - 1));
    }
    CellText& converted(int row, int field) const;

    // Mutable so that the rebuild, which only reads the table, can convert cells as it reaches
    // them and let go of them once written.
    mutable std::vector<Row> m_rows;
    QString m_document;
    QString m_documentUrl;
};

} // namespace zeft
