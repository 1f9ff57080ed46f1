#include "Rss.h"

#include "Entities.h"
#include "Markup.h"
#include "TagText.h"
#include "common/Failure.h"
#include "common/TextUtils.h"

#include <array>
#include <optional>
#include <vector>

namespace zeft {

namespace {

// The elements whose text becomes a cell. Each value runs from the end of its opening tag to the
// next occurrence of its closing text; the fixed error text takes its place when there is none
// before the next tag that opens or closes an item. A value left open in a broken feed thus
// stays inside its own item instead of taking in the rest of the document.
enum Element {
    kTitleEl,
    kLinkEl,
    kGuidEl,
    kDescriptionEl,
    kPubDateEl,
    kIdEl,
    kSummaryEl,
    kContentEl,
    kPublishedEl,
    kUpdatedEl,
    kElementCount
};

struct ElementInfo {
    QStringView closing;
    ItemField field;
    const char* error;
};

constexpr std::array<ElementInfo, kElementCount> kElements{{
    {u"</title", kTitle, "Title Error"},
    {u"</link", kLink, "Link Error"},
    {u"</guid", kLink, "Guid Error"},
    {u"</description", kDescription, "Description Error"},
    {u"</pubdate", kDate, "Date Error"},
    // Atom: the id stands for the link as the guid does, the others for description and date.
    {u"</id", kLink, "Guid Error"},
    {u"</summary", kDescription, "Description Error"},
    {u"</content", kDescription, "Description Error"},
    {u"</published", kDate, "Date Error"},
    {u"</updated", kDate, "Date Error"},
}};

// Inside a tag a line break separates words as a space does.
bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

QStringView trimBlanks(QStringView text) {
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// The value of attribute `name` in a tag text (name matched without regard to case), or nothing.
// A quoted value is returned as written, line breaks and all.
std::optional<QStringView> attributeValue(QStringView tagText, QStringView name) {
    qsizetype at = 0;
    while (at < tagText.size() && !isBlank(tagText.at(at)))
        ++at;
    if (at == tagText.size())
        return std::nullopt;
    const qsizetype size = tagText.size();
    auto isSpace = [&](qsizetype i) { return i < size && isBlank(tagText.at(i)); };
    while (at < size) {
        while (isSpace(at) || (at < size && tagText.at(at) == QLatin1Char('/')))
            ++at;
        const qsizetype nameAt = at;
        while (at < size && !isSpace(at) && tagText.at(at) != QLatin1Char('=') &&
               tagText.at(at) != QLatin1Char('/'))
            ++at;
        const QStringView attribute = tagText.mid(nameAt, at - nameAt);
        while (isSpace(at))
            ++at;
        QStringView value;
        if (at < size && tagText.at(at) == QLatin1Char('=')) {
            ++at;
            while (isSpace(at))
                ++at;
            if (at < size &&
                (tagText.at(at) == QLatin1Char('"') || tagText.at(at) == QLatin1Char('\''))) {
                const QChar quote = tagText.at(at);
                qsizetype end = tagText.indexOf(quote, at + 1);
                if (end < 0)
                    end = size;
                value = tagText.mid(at + 1, end - at - 1);
                at = end + 1;
            } else {
                const qsizetype valueAt = at;
                while (at < size && !isSpace(at))
                    ++at;
                value = tagText.mid(valueAt, at - valueAt);
            }
        }
        if (!attribute.isEmpty() && attribute.compare(name, Qt::CaseInsensitive) == 0)
            return value;
        if (attribute.isEmpty() && at == nameAt)
            ++at;
    }
    return std::nullopt;
}

// trimSpaces without a second copy: a description can be most of the document.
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

// Which rules read the document: RSS (all versions) unless its first element is an Atom feed.
enum class Dialect { Undecided, Rss, Atom };

// One tag as the scan meets it: the text between "<" and ">", and where it starts and ends.
struct Tag {
    qsizetype open = 0;
    qsizetype end = 0; // just after the ">"
    QStringView text;
};

// The scan reads the document where it lies: a feed can be 32 MiB, and a copy of it would be held
// while its values are converted. Line breaks count as spaces inside tags; values are converted
// by ParseHTML, which reads them as spaces too.
class FeedScanner {
public:
    FeedScanner(QStringView text, ItemTable& table)
        : m_doc(text), m_table(table), m_pending(size_t(table.lastRow() + 1)),
          m_atomRows(size_t(table.lastRow() + 1)) {}

    void scan();
    // Turns the values found so far into cell texts. Called once the scan has ended, also when
    // it failed, so that the table keeps what was found.
    void storePendingValues() noexcept;

private:
    struct Range {
        qsizetype begin = -1;
        qsizetype end = -1;
    };
    struct AtomRow {
        bool hasLink = false;
        bool hasContent = false;
        bool hasPublished = false;
    };
    // Where the last search for a closing text started and what it found. The scan position only
    // moves forward, so a closing text found beyond it is still the first one: each stretch of
    // the document is searched once per closing text, whatever the elements in it.
    struct ClosingSearch {
        qsizetype from = -1;
        qsizetype found = -1;
    };

    std::optional<Tag> nextTag(qsizetype from) const;
    qsizetype itemBoundary();
    bool isItemTag(const QString& name) const;
    int row() const { return m_item ? m_itemRow : 0; }
    bool capturing() const { return (m_channel || m_item) && !m_skip; }
    qsizetype findClosing(Element element);
    void capture(Element element);
    void setCell(int row, ItemField field, const QString& value);
    const QString& cell(int row, ItemField field);
    bool linkIsEmpty();
    void otherTag(const QString& name, bool opensNothing);
    void rssTag(const QString& name, bool opensNothing);
    void atomTag(const QString& name, QStringView tagText, bool opensNothing);
    void atomLink(QStringView tagText);
    void startItem();

    const QStringView m_doc;
    ItemTable& m_table;
    // Values are cut out as ranges and converted once the scan is over: a later element of the
    // same kind overwrites an earlier one, and converting every overwritten value would cost
    // time for nothing when values overlap.
    std::vector<std::array<Range, 4>> m_pending;
    std::vector<AtomRow> m_atomRows;
    std::array<ClosingSearch, kElementCount> m_searches{};
    // Where the next tag that opens or closes an item starts (the document's size when no such
    // tag follows), as found from a scan position at or before it; -1 before the first look.
    qsizetype m_boundary = -1;
    // Where the tag being handled starts.
    qsizetype m_tagOpen = 0;
    // The start of a link value still open at a tag that asked whether the item has a link, and
    // found that it has (-1: none). Its text up to a later tag is not read again.
    qsizetype m_openLinkSeen = -1;
    Dialect m_dialect = Dialect::Undecided;
    qsizetype m_pos = 0;
    int m_itemCount = 0;
    int m_itemRow = 0;
    bool m_channel = false;
    bool m_item = false;
    bool m_skip = false;
};

qsizetype FeedScanner::findClosing(Element element) {
    ClosingSearch& last = m_searches[element];
    if (last.from >= 0 && m_pos >= last.from && (last.found < 0 || m_pos <= last.found))
        return last.found;
    last.from = m_pos;
    last.found = m_doc.indexOf(kElements[element].closing, m_pos, Qt::CaseInsensitive);
    return last.found;
}

// What the scan will meet from `from` on: the next tag, after passing over any CDATA section or
// comment whole (nothing inside them is a tag of the feed, however much HTML a blog engine put
// there). Nothing when the document ends first, or a CDATA section, comment or tag never ends.
std::optional<Tag> FeedScanner::nextTag(qsizetype from) const {
    while (true) {
        const qsizetype open = m_doc.indexOf(QLatin1Char('<'), from);
        if (open < 0)
            return std::nullopt;
        QStringView skipTo;
        if (m_doc.mid(open).startsWith(kCdataStart))
            skipTo = kCdataEnd;
        else if (m_doc.mid(open).startsWith(u"<!--"))
            skipTo = u"-->";
        if (!skipTo.isEmpty()) {
            const qsizetype end = m_doc.indexOf(skipTo, open + 4);
            if (end < 0)
                return std::nullopt;
            from = end + skipTo.size();
            continue;
        }
        const qsizetype close = m_doc.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            return std::nullopt;
        return Tag{open, close + 1, m_doc.mid(open + 1, close - open - 1)};
    }
}

bool FeedScanner::isItemTag(const QString& name) const {
    if (m_dialect == Dialect::Atom)
        return name == u"entry" || name == u"/entry";
    return name == u"item" || name == u"/item";
}

// The scan only moves forward and meets the same tags as this look ahead, so the boundary found
// holds until the scan has passed it: each stretch of the document is looked through once.
qsizetype FeedScanner::itemBoundary() {
    if (m_boundary >= m_pos)
        return m_boundary;
    m_boundary = m_doc.size();
    qsizetype from = m_pos;
    while (const std::optional<Tag> tag = nextTag(from)) {
        if (isItemTag(tagName(tag->text))) {
            m_boundary = tag->open;
            break;
        }
        from = tag->end;
    }
    return m_boundary;
}

void FeedScanner::capture(Element element) {
    if (!capturing())
        return;
    const ElementInfo& info = kElements[element];
    const qsizetype end = findClosing(element);
    if (end < 0 || end >= itemBoundary()) {
        setCell(row(), info.field, QString::fromLatin1(info.error));
        return;
    }
    m_pending[size_t(row())][size_t(info.field - 1)] = Range{m_pos, end};
    if (element == kContentEl)
        m_atomRows[size_t(row())].hasContent = true;
    else if (element == kPublishedEl)
        m_atomRows[size_t(row())].hasPublished = true;
}

void FeedScanner::setCell(int row, ItemField field, const QString& value) {
    m_pending[size_t(row)][size_t(field - 1)] = Range{};
    m_table.setCell(row, field, value);
}

const QString& FeedScanner::cell(int row, ItemField field) {
    const Range range = m_pending[size_t(row)][size_t(field - 1)];
    if (range.begin >= 0) {
        const QStringView raw = m_doc.mid(range.begin, range.end - range.begin);
        QString value = ParseHTML(raw);
        trimSpacesInPlace(value);
        // Markup removal leaves the value in a buffer of the raw value's size; the table keeps
        // only what it needs.
        value.squeeze();
        m_pending[size_t(row)][size_t(field - 1)] = Range{};
        m_table.setCell(row, field, value, raw.contains(QLatin1Char('<')));
    }
    return m_table.cell(row, field);
}

// Whether the item has no link, for the rules that take a guid (an id in Atom) only then. A link
// whose closing text lies beyond the current tag (a guid inside an unclosed link, in a broken
// feed) is judged by its text up to this tag: converting all of it at every such tag would read
// the rest of the item again each time. A link closed before the tag is judged whole.
bool FeedScanner::linkIsEmpty() {
    const Range range = m_pending[size_t(row())][size_t(kLink - 1)];
    if (range.begin < 0 || range.end <= m_tagOpen)
        return cell(row(), kLink).isEmpty();
    if (range.begin == m_openLinkSeen)
        return false;
    if (trimSpaces(ParseHTML(m_doc.mid(range.begin, m_tagOpen - range.begin))).isEmpty())
        return true;
    m_openLinkSeen = range.begin;
    return false;
}

void FeedScanner::storePendingValues() noexcept {
    for (int row = 0; row <= m_table.lastRow(); ++row) {
        for (const ItemField field : {kTitle, kLink, kDate, kDescription}) {
            try {
                cell(row, field);
            } catch (...) {
                m_pending[size_t(row)][size_t(field - 1)] = Range{};
            }
        }
    }
}

// An element the scan does not know: its opening tag marks the scan as inside something else
// (an image block, an author), so values are not taken until some closing tag comes. Empty
// elements, declarations and processing instructions open nothing and change nothing.
void FeedScanner::otherTag(const QString& name, bool opensNothing) {
    if (!opensNothing)
        m_skip = !name.startsWith(QLatin1Char('/'));
}

void FeedScanner::startItem() {
    ++m_itemCount;
    m_itemRow = m_itemCount;
    m_item = true;
    m_skip = false;
}

void FeedScanner::rssTag(const QString& name, bool opensNothing) {
    if (name == u"rss" || name == u"/rss") {
    } else if (name == u"channel") {
        m_channel = true;
        m_skip = false;
    } else if (name == u"/channel") {
        m_channel = false;
    } else if (name == u"item") {
        startItem();
    } else if (name == u"/item") {
        m_item = false;
    } else if (name == u"title") {
        capture(kTitleEl);
    } else if (name == u"link") {
        capture(kLinkEl);
    } else if (name == u"guid") {
        // The guid is the item's address only when the item has no link of its own.
        if (capturing() && linkIsEmpty())
            capture(kGuidEl);
    } else if (name == u"description") {
        capture(kDescriptionEl);
    } else if (name == u"pubdate") {
        capture(kPubDateEl);
    } else {
        otherTag(name, opensNothing);
    }
}

void FeedScanner::atomTag(const QString& name, QStringView tagText, bool opensNothing) {
    static const std::array<std::pair<QStringView, Element>, 6> kValues{{
        {u"title", kTitleEl},
        {u"id", kIdEl},
        {u"summary", kSummaryEl},
        {u"content", kContentEl},
        {u"published", kPublishedEl},
        {u"updated", kUpdatedEl},
    }};
    if (name == u"feed") {
        m_channel = true;
        m_skip = false;
        return;
    }
    if (name == u"/feed") {
        m_channel = false;
        return;
    }
    if (name == u"entry") {
        startItem();
        return;
    }
    if (name == u"/entry") {
        m_item = false;
        return;
    }
    if (name == u"link") {
        atomLink(tagText);
        return;
    }
    for (const auto& [valueName, element] : kValues) {
        if (name != valueName)
            continue;
        // An empty element (content given by reference, an empty summary) has no text to take.
        if (opensNothing || !capturing())
            return;
        const AtomRow& flags = m_atomRows[size_t(row())];
        if (element == kIdEl && !linkIsEmpty())
            return;
        if (element == kSummaryEl && flags.hasContent)
            return;
        if (element == kUpdatedEl && flags.hasPublished)
            return;
        capture(element);
        return;
    }
    otherTag(name, opensNothing);
}

// An Atom link names its address in the href attribute. Only the page itself counts (no rel, or
// rel="alternate"), not the feed's own address, comments or enclosures; the first one wins.
void FeedScanner::atomLink(QStringView tagText) {
    if (!capturing() || m_atomRows[size_t(row())].hasLink)
        return;
    const auto rel = attributeValue(tagText, u"rel");
    if (rel && trimSpaces(flattenLineBreaks(*rel)).compare(u"alternate", Qt::CaseInsensitive) != 0)
        return;
    const auto href = attributeValue(tagText, u"href");
    if (!href)
        return;
    setCell(row(), kLink, trimSpaces(ConvertHTMLChars(flattenLineBreaks(*href))));
    m_atomRows[size_t(row())].hasLink = true;
}

void FeedScanner::scan() {
    while (m_itemCount <= m_table.lastRow()) {
        const std::optional<Tag> tag = nextTag(m_pos);
        if (!tag)
            return;
        m_pos = tag->end;
        m_tagOpen = tag->open;
        const QStringView trimmedTag = trimBlanks(tag->text);
        const bool declaration =
            trimmedTag.startsWith(QLatin1Char('?')) || trimmedTag.startsWith(QLatin1Char('!'));
        const bool opensNothing = declaration || trimmedTag.endsWith(QLatin1Char('/'));
        const QString name = tagName(tag->text);
        if (m_dialect == Dialect::Undecided && !declaration)
            m_dialect = name == u"feed" ? Dialect::Atom : Dialect::Rss;
        if (m_dialect == Dialect::Atom)
            atomTag(name, tag->text, opensNothing);
        else
            rssTag(name, opensNothing);
    }
}

} // namespace

void ParseRSS(const QString& text, ItemTable& table, int maxPosts) {
    table.reshape(maxPosts);
    if (text.isEmpty())
        return;
    std::optional<FeedScanner> scanner;
    runReported(
        QStringLiteral("ParseRSS"),
        [&] {
            scanner.emplace(text, table);
            scanner->scan();
            scanner->storePendingValues();
        },
        [&] {
            if (scanner)
                scanner->storePendingValues();
        });
}

} // namespace zeft
