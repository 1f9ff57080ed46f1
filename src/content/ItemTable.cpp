#include "ItemTable.h"

#include "LinkResolve.h"
#include "Markup.h"

namespace zeft {

namespace {

// Spaces at both ends go, without a second copy: a description can be most of the document.
void trimSpacesInPlace(QString& text) {
    const qsizetype size = text.size();
    qsizetype end = size;
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    qsizetype begin = 0;
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    if (end < size)
        text.truncate(end);
    if (begin > 0)
        text.remove(0, begin);
}

} // namespace

CellText convertValue(QStringView raw) {
    CellText cell;
    cell.ownMarkup = raw.contains(QLatin1Char('<'));
    // Only a value with markup of its own can hold a "]]>" the second pass must tell apart.
    cell.text = cell.ownMarkup ? ParseHTML(raw, &cell.writtenCdataEnds) : ParseHTML(raw);
    trimSpacesInPlace(cell.text);
    return cell;
}

CellText& ItemTable::converted(int row, int field) const {
    Slot& s = slot(row, field);
    if (s.pending.begin < 0)
        return s.value;
    const Range range = std::exchange(s.pending, Range{});
    // A value that cannot be converted stays "", as one the scan never found.
    try {
        s.value = convertValue(QStringView(m_document).mid(range.begin, range.end - range.begin));
        if (s.isRssLink)
            s.value.text = resolveLink(s.value.text, m_documentUrl);
    } catch (...) {
        s.value = CellText{};
    }
    return s.value;
}

qsizetype ItemTable::rowSize(int row) const {
    const Row& r = m_rows.at(size_t(row));
    const auto rangeSize = [](const Range& range) {
        return range.begin < 0 ? 0 : range.end - range.begin;
    };
    qsizetype size = r.readableSource.size() + rangeSize(r.readablePending);
    for (const Slot& s : r.cells)
        size += s.value.text.size() + rangeSize(s.pending);
    return size;
}

QStringView ItemTable::readableSource(int row) const {
    const Row& r = m_rows.at(size_t(row));
    if (r.readablePending.begin < 0)
        return r.readableSource;
    return QStringView(m_document)
        .mid(r.readablePending.begin, r.readablePending.end - r.readablePending.begin);
}

void ItemTable::setReadableSource(int row, QString source, QString base) {
    Row& r = m_rows.at(size_t(row));
    r.readableSource = std::move(source);
    r.readablePending = Range{};
    r.readableBase = std::move(base);
}

void ItemTable::setPendingReadableSource(int row, qsizetype begin, qsizetype end, QString base) {
    Row& r = m_rows.at(size_t(row));
    r.readableSource = QString();
    r.readablePending = Range{begin, end};
    r.readableBase = std::move(base);
}

} // namespace zeft
