#include "Rss.h"

#include <array>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "Entities.h"
#include "LinkResolve.h"
#include "Markup.h"
#include "TagText.h"
#include "common/Failure.h"
#include "common/TextUtils.h"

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
    // Where a feed carries an item's text or date that the elements above leave out: the item's
    // full text (blogs), a video's description and a podcast's summary, and the Dublin Core date
    // of RSS 1.0 feeds. Their values are kept aside and only used once the item has been read.
    kEncodedEl,
    kMediaDescriptionEl,
    kItunesSummaryEl,
    kDcDateEl,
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
    // No error text: an open one is passed over.
    {u"</content:encoded", kDescription, nullptr},
    {u"</media:description", kDescription, nullptr},
    {u"</itunes:summary", kDescription, nullptr},
    {u"</dc:date", kDate, nullptr},
}};

// The places an item's text may come from when its description gives an empty body, in the
// order they are tried, and the one its date may come from when it has none.
enum Source { kEncodedSource, kMediaDescriptionSource, kItunesSummarySource, kDcDateSource };
constexpr int kSourceCount = 4;

// The element of an item that a source is read from, by tag name (in lower case).
std::optional<Source> sourceNamed(const QString& name) {
    if (name == u"content:encoded")
        return kEncodedSource;
    if (name == u"media:description")
        return kMediaDescriptionSource;
    if (name == u"itunes:summary")
        return kItunesSummarySource;
    if (name == u"dc:date")
        return kDcDateSource;
    return std::nullopt;
}

constexpr std::array<Element, kSourceCount> kSourceElements{
    {kEncodedEl, kMediaDescriptionEl, kItunesSummaryEl, kDcDateEl}};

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
    FeedScanner(QStringView text, ItemTable& table, const QString& documentUrl,
                bool keepReadableSources)
        : m_doc(text), m_table(table), m_documentUrl(documentUrl),
          m_keepReadableSources(keepReadableSources), m_pending(size_t(table.lastRow() + 1)),
          m_sources(size_t(table.lastRow() + 1)), m_rows(size_t(table.lastRow() + 1)),
          m_feedBase(documentUrl) {}

    void scan();
    // Turns the values found so far into cell texts. Called once the scan has ended, also when
    // it failed, so that the table keeps what was found.
    void storePendingValues() noexcept;

private:
    struct Range {
        qsizetype begin = -1;
        qsizetype end = -1;
    };
    struct RowState {
        // Atom: which of the competing elements the entry has had.
        bool hasLink = false;
        bool hasContent = false;
        bool hasPublished = false;
        // The link cell's pending value is an RSS link, to be read against the document's
        // address (not a guid standing in for it: those are often no URL at all).
        bool linkIsRssLink = false;
        // What the item's relative links are read against: the entry's xml:base in Atom, the
        // document's address in RSS.
        QString base;
    };
    // Where the last search for a closing text started and what it found. The scan position only
    // moves forward, so a closing text found beyond it is still the first one: each stretch of
    // the document is searched once per closing text, whatever the elements in it.
    struct ClosingSearch {
        qsizetype from = -1;
        qsizetype found = -1;
    };

    std::optional<Tag> nextTag(qsizetype from) const;
    qsizetype skipEnd(qsizetype open, QStringView skipTo) const;
    qsizetype itemBoundary();
    bool isItemTag(const QString& name) const;
    int row() const { return m_item ? m_itemRow : 0; }
    bool capturing() const { return (m_channel || m_item) && !m_skip; }
    qsizetype findClosing(Element element);
    void capture(Element element);
    void captureSource(Source source);
    QStringView raw(Range range) const { return m_doc.mid(range.begin, range.end - range.begin); }
    void handOver(int row, ItemField field);
    void applySources(int row);
    void keepReadableSource(int row);
    QString baseFor(QStringView tagText, const QString& outer) const;
    bool inTitleAndLinkBlock() const { return m_inImage || m_inTextInput; }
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
    const QString m_documentUrl;
    const bool m_keepReadableSources;
    std::vector<std::array<Range, 4>> m_pending;
    // Per row, the last complete value of each source (items only).
    std::vector<std::array<Range, kSourceCount>> m_sources;
    std::vector<RowState> m_rows;
    std::array<ClosingSearch, kElementCount> m_searches{};
    // Where the next tag that opens or closes an item starts (the document's size when no such
    // tag follows), as found from a scan position at or before it; -1 before the first look.
    qsizetype m_boundary = -1;
    // Where the CDATA sections and comments met ahead of the scan end, by where they start.
    mutable std::deque<std::pair<qsizetype, qsizetype>> m_skips;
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
    // Inside an RSS image or textInput block: its title and link name the picture or the search
    // form, not the channel or item around it.
    bool m_inImage = false;
    bool m_inTextInput = false;
    // Atom: the base that relative links are read against, outside any entry and inside the
    // current one (xml:base of the feed and the entry, else the document's own address).
    QString m_feedBase;
    QString m_entryBase;
};

qsizetype FeedScanner::findClosing(Element element) {
    ClosingSearch& last = m_searches[element];
    if (last.from >= 0 && m_pos >= last.from && (last.found < 0 || m_pos <= last.found))
        return last.found;
    last.from = m_pos;
    last.found = findTextNoCase(m_doc, kElements[element].closing, m_pos);
    return last.found;
}

// What the scan will meet from `from` on: the next tag, after passing over any CDATA section or
// comment whole (nothing inside them is a tag of the feed, however much HTML a blog engine put
// there). Nothing when the document ends first, or a CDATA section, comment or tag never ends.
std::optional<Tag> FeedScanner::nextTag(qsizetype from) const {
    while (true) {
        const qsizetype open = findChar(m_doc, u'<', from);
        if (open < 0)
            return std::nullopt;
        QStringView skipTo;
        if (m_doc.mid(open).startsWith(kCdataStart))
            skipTo = kCdataEnd;
        else if (m_doc.mid(open).startsWith(u"<!--"))
            skipTo = u"-->";
        if (!skipTo.isEmpty()) {
            const qsizetype end = skipEnd(open, skipTo);
            if (end < 0)
                return std::nullopt;
            from = end + skipTo.size();
            continue;
        }
        const qsizetype close = findChar(m_doc, u'>', open + 1);
        if (close < 0)
            return std::nullopt;
        return Tag{open, close + 1, m_doc.mid(open + 1, close - open - 1)};
    }
}

// The look ahead for the item boundary passes over the same sections as the scan after it, and a
// blog's section can be most of an item: where each one ends is found once and kept until the
// scan has passed it.
qsizetype FeedScanner::skipEnd(qsizetype open, QStringView skipTo) const {
    while (!m_skips.empty() && m_skips.front().first < open)
        m_skips.pop_front();
    if (!m_skips.empty() && m_skips.front().first == open)
        return m_skips.front().second;
    const qsizetype end = findText(m_doc, skipTo, open + 4);
    m_skips.emplace_back(open, end);
    return end;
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
    if (info.field == kLink)
        m_rows[size_t(row())].linkIsRssLink = element == kLinkEl;
    if (element == kContentEl)
        m_rows[size_t(row())].hasContent = true;
    else if (element == kPublishedEl)
        m_rows[size_t(row())].hasPublished = true;
}

// A source element of the current item: its value, when it closes within the item, replaces an
// earlier one of the same kind. Sources are read wherever they stand in the item, inside elements
// the scan otherwise passes over too (a video's description sits in a media:group).
void FeedScanner::captureSource(Source source) {
    if (!m_item)
        return;
    const qsizetype end = findClosing(kSourceElements[size_t(source)]);
    if (end < 0 || end >= itemBoundary())
        return;
    m_sources[size_t(row())][size_t(source)] = Range{m_pos, end};
}

void FeedScanner::setCell(int row, ItemField field, const QString& value) {
    m_pending[size_t(row)][size_t(field - 1)] = Range{};
    if (field == kLink)
        m_rows[size_t(row)].linkIsRssLink = false;
    m_table.setCell(row, field, value);
}

// The value found last for the cell goes to the table as it stands in the document; the table
// converts it when it is first asked for.
void FeedScanner::handOver(int row, ItemField field) {
    const Range range = std::exchange(m_pending[size_t(row)][size_t(field - 1)], Range{});
    if (range.begin >= 0)
        m_table.setPendingCell(row, field, range.begin, range.end,
                               field == kLink && m_rows[size_t(row)].linkIsRssLink);
}

const QString& FeedScanner::cell(int row, ItemField field) {
    handOver(row, field);
    return m_table.cell(row, field);
}

// Once an item has been read whole: a description that gives no message body (none, an empty
// one, or one of nothing but an image) gives way to the first source that has text, and an
// item without a date takes its Dublin Core date. A fixed error text is a value, not a gap.
void FeedScanner::applySources(int row) {
    const std::array<Range, kSourceCount>& sources = m_sources[size_t(row)];
    const Range dcDate = sources[kDcDateSource];
    if (dcDate.begin >= 0 && cell(row, kDate).isEmpty())
        m_table.setPendingCell(row, kDate, dcDate.begin, dcDate.end, false);
    // The readable rendering chose its body already.
    if (m_keepReadableSources)
        return;
    bool anyBody = false;
    for (const Source source : {kEncodedSource, kMediaDescriptionSource, kItunesSummarySource})
        anyBody = anyBody || sources[source].begin >= 0;
    if (!anyBody ||
        !isEmptyMessageBody(cell(row, kDescription), m_table.holdsOwnMarkup(row, kDescription),
                            &m_table.writtenCdataEnds(row, kDescription)))
        return;
    for (const Source source : {kEncodedSource, kMediaDescriptionSource, kItunesSummarySource}) {
        if (sources[source].begin < 0)
            continue;
        CellText body = convertValue(raw(sources[source]));
        if (isEmptyMessageBody(body.text, body.ownMarkup, &body.writtenCdataEnds))
            continue;
        m_table.setPendingCell(row, kDescription, sources[source].begin, sources[source].end,
                               false);
        return;
    }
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

// The raw text of the item's fullest body, before its description is converted: content:encoded
// over the description (in Atom, content over summary, as the description cell already has it),
// then media:description or itunes:summary when there is nothing else.
void FeedScanner::keepReadableSource(int row) {
    const std::array<Range, kSourceCount>& sources = m_sources[size_t(row)];
    auto holdsText = [&](Range range) {
        if (range.begin < 0)
            return false;
        const QStringView text = trimBlanks(raw(range));
        return !text.isEmpty() && text != u"<![CDATA[]]>";
    };
    const Range description = m_pending[size_t(row)][size_t(kDescription - 1)];
    // The readable body takes the description's place: it is not converted as well, so that a
    // large one is not held twice over.
    m_pending[size_t(row)][size_t(kDescription - 1)] = Range{};
    for (const Range range : {sources[kEncodedSource], description,
                              sources[kMediaDescriptionSource], sources[kItunesSummarySource]}) {
        if (holdsText(range)) {
            m_table.setPendingReadableSource(row, range.begin, range.end, m_rows[size_t(row)].base);
            return;
        }
    }
    // A description without its closing text stands as its error text, as in the classic text.
    m_table.setReadableSource(row, m_table.cell(row, kDescription), m_rows[size_t(row)].base);
}

void FeedScanner::storePendingValues() noexcept {
    for (int row = 0; row <= m_table.lastRow(); ++row) {
        if (row > 0 && m_keepReadableSources) {
            try {
                keepReadableSource(row);
            } catch (...) {
            }
        }
        for (const ItemField field : {kTitle, kLink, kDate, kDescription})
            handOver(row, field);
        if (row == 0)
            continue;
        try {
            applySources(row);
        } catch (...) {
        }
        m_sources[size_t(row)] = {};
    }
}

// An element the scan does not know: its opening tag marks the scan as inside something else
// (an image block, an author), so values are not taken until some closing tag comes. Empty
// elements, declarations and processing instructions open nothing and change nothing.
void FeedScanner::otherTag(const QString& name, bool opensNothing) {
    // Like every RSS value, a source runs to its closing text, whatever its opening tag ends with.
    if (const std::optional<Source> source = sourceNamed(name))
        captureSource(*source);
    if (!opensNothing)
        m_skip = !name.startsWith(QLatin1Char('/'));
}

void FeedScanner::startItem() {
    ++m_itemCount;
    m_itemRow = m_itemCount;
    m_item = true;
    m_skip = false;
    if (m_itemRow <= m_table.lastRow())
        m_rows[size_t(m_itemRow)].base = m_documentUrl;
}

void FeedScanner::rssTag(const QString& name, bool opensNothing) {
    // An image or textInput block left open ends where the channel or an item does.
    if (name == u"channel" || name == u"/channel" || name == u"item" || name == u"/item") {
        m_inImage = false;
        m_inTextInput = false;
    }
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
        if (!inTitleAndLinkBlock())
            capture(kTitleEl);
    } else if (name == u"link") {
        if (!inTitleAndLinkBlock())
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
        if (name == u"image" || name == u"/image")
            m_inImage = name == u"image" && !opensNothing;
        else if (name == u"textinput" || name == u"/textinput")
            m_inTextInput = name == u"textinput" && !opensNothing;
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
        m_feedBase = baseFor(tagText, m_documentUrl);
        return;
    }
    if (name == u"/feed") {
        m_channel = false;
        return;
    }
    if (name == u"entry") {
        startItem();
        m_entryBase = baseFor(tagText, m_feedBase);
        if (m_itemRow <= m_table.lastRow())
            m_rows[size_t(m_itemRow)].base = m_entryBase;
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
        const RowState& flags = m_rows[size_t(row())];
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

// An attribute value as the document means it: line breaks as spaces, entity references
// decoded, spaces at the ends gone.
QString attributeText(QStringView value) {
    return trimSpaces(ConvertHTMLChars(flattenLineBreaks(value)));
}

// The base in effect inside the element of `tagText`: its own xml:base read against the one
// around it, or the one around it when it has none (or an empty one).
QString FeedScanner::baseFor(QStringView tagText, const QString& outer) const {
    const auto base = attributeValue(tagText, u"xml:base");
    if (!base)
        return outer;
    const QString own = attributeText(*base);
    return own.isEmpty() ? outer : resolveLink(own, outer);
}

// An Atom link names its address in the href attribute. Only the page itself counts (no rel, or
// rel="alternate"), not the feed's own address, comments or enclosures; the first one wins.
// A relative address is read against the base in effect at the link.
void FeedScanner::atomLink(QStringView tagText) {
    if (!capturing() || m_rows[size_t(row())].hasLink)
        return;
    const auto rel = attributeValue(tagText, u"rel");
    if (rel && attributeText(*rel).compare(u"alternate", Qt::CaseInsensitive) != 0)
        return;
    const auto href = attributeValue(tagText, u"href");
    if (!href)
        return;
    setCell(row(), kLink,
            resolveLink(attributeText(*href), baseFor(tagText, m_item ? m_entryBase : m_feedBase)));
    m_rows[size_t(row())].hasLink = true;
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

void ParseRSS(const QString& text, ItemTable& table, int maxPosts, const QString& documentUrl,
              bool keepReadableSources) {
    table.reshape(maxPosts);
    if (text.isEmpty())
        return;
    table.setDocument(text, documentUrl);
    std::optional<FeedScanner> scanner;
    runReported(
        QStringLiteral("ParseRSS"),
        [&] {
            scanner.emplace(text, table, documentUrl, keepReadableSources);
            scanner->scan();
            scanner->storePendingValues();
        },
        [&] {
            if (scanner)
                scanner->storePendingValues();
        });
}

} // namespace zeft
