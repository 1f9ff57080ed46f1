/*
 * Checks ParseRSS, which reads an RSS or Atom document into an ItemTable. Row 0 holds the
 * channel's or feed's own title, link, date and description, and rows 1 to maxPosts hold one item
 * or entry each. Most tests go through expectTables: it parses into a fresh table, checks that the
 * last row equals maxPosts, and compares a text dump of every cell with the dump of a table built
 * from the expected rows, so a failure lists both tables whole. Fixture documents come through
 * feedDocument, which turns tabs into spaces first. A few tests instead read single cells, the
 * per-cell markup flag, or the text that StripHTML, ConvertHTMLChars and WordWrap make from a
 * cell.
 */
#include "content/Rss.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "content/Entities.h"
#include "content/Markup.h"
#include "content/TextShaping.h"
#include "support/TestSupport.h"

namespace zeft {
namespace {
using namespace Qt::StringLiterals;

// Title, link, date, description.
using Row = std::array<QString, 4>;

// The whole table as text, one line per row, so that a failure shows every cell.
QString dump(const ItemTable& table) {
    // One string for the whole table lets a single EXPECT_EQ report every cell; with maxPosts 2
    // the loop writes rows 0, 1 and 2, three lines.
    QString out;
    // lastRow is inclusive, so a table from ParseRSS with maxPosts N dumps N + 1 lines, row 0 for
    // the channel included.
    for (int row = 0; row <= table.lastRow(); ++row) {
        // The row number leads each line so a mismatch points at its row, e.g. "row 1: [A] [G] [D]
        // []" for title A, link G, date D and no description.
        out += QStringLiteral("row %1:").arg(row);
        // Fields run from kTitle to kDescription in Row's order; brackets keep empty cells and
        // leading or trailing spaces visible.
        for (int field = kTitle; field <= kDescription; ++field)
            out += QStringLiteral(" [") + table.cell(row, field) + QLatin1Char(']');
        out += QLatin1Char('\n');
    }
    return out;
}

// The table ParseRSS should make: `rows` from row 0 on, every other row up to maxPosts empty.
QString expectedDump(const std::vector<Row>& rows, int maxPosts) {
    // The expected side is a real table filled through setCell and dumped by the same function as
    // the parsed one, so the two texts can only differ in their cells.
    ItemTable table;
    // Shaped to maxPosts like the parsed table, whose last row is checked to be maxPosts; rows a
    // case does not list stay as reshape leaves them, matching the empty rows ParseRSS leaves when
    // a feed has fewer items.
    table.reshape(maxPosts);
    // An empty rows vector, as in the empty-document case, gives a table of maxPosts + 1 empty
    // rows.
    for (size_t row = 0; row < rows.size(); ++row) {
        // field - 1 maps field numbers onto Row indices 0 to 3, so this relies on kTitle being 1
        // and the fields running in sequence up to kDescription.
        for (int field = kTitle; field <= kDescription; ++field)
            table.setCell(int(row), field, rows[row][size_t(field - 1)]);
    }
    return dump(table);
}

// A feed document as the update driver hands it over: tabs already turned into spaces.
QString feedDocument(const QString& fixture) {
    QString text = QString::fromUtf8(test::readFixture(QStringLiteral("content/") + fixture));
    // A missing or empty fixture is reported by name but does not stop the test; its case then
    // parses an empty document and fails in the table comparison.
    EXPECT_FALSE(text.isEmpty()) << fixture.toStdString();
    // replace changes text in place and returns it; ParseRSS is handed documents after this tab
    // conversion, so the tests feed it the same.
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// One parse to check and the table it must give.
struct FeedCase {
    // Printed with each failure so the failing case can be found among its neighbours.
    const char* name;
    QString document;
    // Passed to ParseRSS and also the expected last row index; rows needs at most maxPosts + 1
    // entries.
    int maxPosts;
    // Index 0 is the channel or feed row; the entry at index i is expected in table row i.
    std::vector<Row> rows;
};

// `documentUrl`: where the documents came from, for their relative links.
void expectTables(const std::vector<FeedCase>& cases, const QString& documentUrl = QString()) {
    // Each case runs even after an earlier one fails, so one broken rule does not hide the others.
    for (const FeedCase& c : cases) {
        // A fresh table per case keeps cells and markup flags from an earlier parse out of the
        // next comparison.
        ItemTable table;
        // documentUrl defaults to an empty string; then relative links stay as written unless an
        // absolute xml:base applies, as the last RelativeLinks cases show.
        ParseRSS(c.document, table, c.maxPosts, documentUrl);
        // Checked apart from the dump so a wrong row count shows plainly; the table spans rows 0
        // to maxPosts even when the feed has fewer items.
        EXPECT_EQ(table.lastRow(), c.maxPosts) << c.name;
        EXPECT_EQ(dump(table), expectedDump(c.rows, c.maxPosts)) << c.name;
    }
}

// Whole feeds from fixtures, each case named after the document shape it covers. The rss091 case
// passes maxPosts 50 for two items, so rows 3 to 50 must stay empty.
TEST(ParseRSS, RealFeedShapes) {
    // In the missing-closing-tag fixture the unclosed title becomes the fixed text Title Error
    // rather than running into the next item. The escaped-HTML case keeps tags and &amp; after one
    // decoding, and CellsBecomeMessageText shows the rest of the cleaning.
    expectTables({
        {"rss2_blog_engine.xml: CDATA descriptions, image block, guid after link",
         feedDocument("rss2_blog_engine.xml"),
         50,
         {
             {"Harbour Lights Radio Club", "https://harbourlights.example", "",
              "News from the club shack"},
             {u"Field Day results \u2013 we came third!"_s,
              "https://harbourlights.example/2024/03/field-day-results/",
              "Tue, 05 Mar 2024 18:20:55 +0000",
              u"\r\n\r\nThanks to everyone who came out to the headland. We logged 412 contacts & "
              u"came third in our class.\r\n\r\n\r\n\r\nThe post Field Day results \u2013 we came "
              u"third! appeared first on Harbour Lights Radio Club.\r\n\r\n"_s},
             {"Club night moves to Thursday", "https://harbourlights.example/2024/02/club-night/",
              "Fri, 16 Feb 2024 09:01:12 +0000",
              "From March the club night is on Thursdays at 7.30pm."},
         }},
        {"rss2_atom_link_before_title.xml: the channel title after an empty element",
         feedDocument("rss2_atom_link_before_title.xml"),
         5,
         {
             {"Lighthouse Keepers' Notes", "https://lighthouse.example/", "",
              "Weekly notes from the lamp room"},
             {"New lens fitted", "https://lighthouse.example/notes/lens",
              "Mon, 04 Mar 2024 07:00:00 GMT", "The Fresnel lens is back in place."},
         }},
        // The image's title and link name the picture, not the channel.
        {"rss2_image_block.xml",
         feedDocument("rss2_image_block.xml"),
         2,
         {
             {"Town Council Bulletin", "https://council.example/bulletin", "",
              "Decisions and notices"},
             {"Bin collection over Easter", "https://council.example/bulletin/bins-easter", "", ""},
         }},
        {"rss2_guid_before_link.xml",
         feedDocument("rss2_guid_before_link.xml"),
         3,
         {
             {"Parish Notices", "https://parish.example/", "", ""},
             {"Guid first", "https://parish.example/notices/guid-first", "", ""},
             {"Link first", "https://parish.example/notices/link-first", "", ""},
             {"Only a guid", "https://parish.example/p/3", "", ""},
         }},
        {"rss1_rdf.xml: items after the channel, image and textinput outside it",
         feedDocument("rss1_rdf.xml"),
         4,
         {
             {"Hill Observatory", "http://observatory.example/", "",
              "Sky notes for amateur observers"},
             {"Perseids peak this weekend", "http://observatory.example/2024/perseids",
              "2024-08-10T21:00:00+01:00", "Best after midnight, away from street lights."},
             {"Open night", "http://observatory.example/2024/open-night", "",
              "The dome opens at 8pm, weather permitting."},
         }},
        {"rss091.xml",
         feedDocument("rss091.xml"),
         50,
         {
             {"Quayside Weather", "http://quayside.example/", "",
              "Shipping forecast for the harbour"},
             {"Gale warning", "http://quayside.example/warnings/1", "",
              "South-westerly gale 8, perhaps severe gale 9 later."},
             {"Fog clearing", "http://quayside.example/forecast/2", "",
              "Fog patches clearing by noon. Visibility good later."},
         }},
        // Decoded once: the escaped markup comes back as tags for the message pass to remove.
        {"rss2_escaped_html_description.xml",
         feedDocument("rss2_escaped_html_description.xml"),
         1,
         {
             {"Allotment Society", "https://allotments.example/", "", "Plot news &amp; swaps"},
             {"Seed swap & AGM", "https://allotments.example/news?id=7&lang=en",
              "Sat, 02 Mar 2024 10:00:00 +0000",
              u"<p>Bring your spare seeds to the <b>AGM</b>.<br />Tea &amp; cake provided.</p>"
              u"<p>Plot 12\u2019s leeks won &quot;Best in Show&quot;.</p>"_s},
         }},
        {"rss2_long_title.xml",
         feedDocument("rss2_long_title.xml"),
         2,
         {
             {"Ferry Timetable Changes", "https://ferry.example/", "", ""},
             {"Winter timetable: the 06:40 and 07:15 sailings from the north pier are withdrawn "
              "until the end of February while the ramp is repaired",
              "https://ferry.example/changes/winter", "",
              "Replacement buses run to the south pier."},
         }},
        // The unclosed title would run on into the next item: it stops at its own item's end.
        {"rss2_missing_closing_tag.xml",
         feedDocument("rss2_missing_closing_tag.xml"),
         3,
         {
             {"Village Hall Diary", "https://hall.example/", "", ""},
             {"Title Error", "https://hall.example/diary/jumble", "", "Doors open at 10."},
             {"Quiz night", "https://hall.example/diary/quiz", "", "Teams of four."},
         }},
        {"atom_html_content.xml: alternate link, content over summary, published over updated",
         feedDocument("atom_html_content.xml"),
         3,
         {
             {"Tidal Mill Restoration", "https://tidalmill.example/", "2024-03-01T12:00:00Z", ""},
             {"Wheel &amp; sluice gate", "https://tidalmill.example/posts/wheel?part=1&view=full",
              "2024-02-20T09:30:00Z",
              "<p>The wheel turns again after <em>forty</em> years.</p><p>Next: the sluice "
              "gate.</p>"},
             {"Volunteer day", "https://tidalmill.example/posts/volunteers", "2024-01-13T08:00:00Z",
              "<b>Bring gloves.</b>"},
         }},
        {"atom_xhtml_content.xml: link replaces an earlier id, inline XHTML content",
         feedDocument("atom_xhtml_content.xml"),
         2,
         {
             {"Beekeepers' Circle", "https://bees.example/", "2024-04-02T17:00:00+01:00", ""},
             {"Swarm season", "https://bees.example/2024/swarm", "2024-04-02T17:00:00+01:00",
              "\r\n\r\nSwarms are early this year.\r\nCall the hotline.\r\n\r\n\r\n\r\nDo not "
              "spray them.\r\n\r\n"},
         }},
    });
}

// Scan rules shown on short inline documents. Names match in any letter case and with attributes.
// Each \r\n, \r or \n in a value becomes one space, so "two\r\nlines\rand\nmore" gives "two lines
// and more". Channel values standing after the items still fill row 0. Once maxPosts items are
// taken, later items and everything after them are ignored: with maxPosts 2 the third item and the
// channel title "late" are dropped, so row 0 stays empty.
TEST(ParseRSS, ScanRules) {
    // A value whose closing text never comes gets a fixed text: Title Error, Link Error, Date
    // Error, Description Error, or Guid Error for a guid. An unknown element such as cloud, or an
    // empty tag <>, hides values only up to the next closing tag of any kind, so the link after
    // </title> is still read. Text inside CDATA counts as value text, not structure: the
    // description gets x and no item is made. A tag without > ends the scan, keeping what was
    // read. The self-closed Atom-style link has no closing text, giving Link Error.
    expectTables({
        {"empty document", "", 3, {}},
        {"names in any case, with attributes",
         "<rss><CHANNEL><Title>T</TITLE><ITEM about=\"x\"><TITLE>A</title><PubDate>D</PUBDATE>"
         "<GUID isPermaLink=\"true\">G</GUID></ITEM></CHANNEL></rss>",
         2,
         {{"T", "", "", ""}, {"A", "G", "D", ""}}},
        {"line breaks arrive as spaces, dates as written",
         "<channel><title>two\r\nlines\rand\nmore</title><item><pubDate>Mon, 4 Mar 2024 "
         "07:00:00 +0100</pubDate></item></channel>",
         1,
         {{"two lines and more", "", "", ""}, {"", "", "Mon, 4 Mar 2024 07:00:00 +0100", ""}}},
        {"channel values after the items go to row 0",
         "<rss><channel><item><title>A</title><link>LA</link></item><link>CL</link>"
         "<description>CD</description><pubDate>CP</pubDate><guid>CG</guid><title>CT</title>"
         "</channel></rss>",
         2,
         {{"CT", "CL", "CP", "CD"}, {"A", "LA", "", ""}}},
        {"an empty element opens nothing",
         "<channel><title/><link>L</link><item><enclosure url=\"u\" /><title>A</title></item>"
         "</channel>",
         1,
         {{"", "L", "", ""}, {"A", "", "", ""}}},
        {"declarations and processing instructions open nothing",
         "<?xml version=\"1.0\"?><!DOCTYPE rss><channel><?pi x?><title>T</title></channel>",
         1,
         {{"T", "", "", ""}}},
        {"an unknown element hides the values inside it until a closing tag",
         "<channel><title>T</title><cloud><title>hidden</title><link>L</link></cloud></channel>",
         1,
         {{"T", "L", "", ""}}},
        {"a tag with nothing in it opens an unknown element",
         "<channel><><title>hidden</title><link>L</link></channel>",
         1,
         {{"", "L", "", ""}}},
        {"tags in comments are not visited",
         "<channel><title>T</title><!-- <item><title>old</title></item> --><item><title>A</title>"
         "</item></channel>",
         2,
         {{"T", "", "", ""}, {"A", "", "", ""}}},
        {"tags in CDATA are not visited",
         "<channel><description><![CDATA[<item><title>x</title></item>]]></description>"
         "<item><title>A</title></item></channel>",
         2,
         {{"", "", "", "x"}, {"A", "", "", ""}}},
        {"outside the channel and items nothing is taken",
         "<rss><title>root</title><channel><title>T</title></channel><description>after"
         "</description></rss>",
         1,
         {{"T", "", "", ""}}},
        {"items beyond MaxPosts and all after them are dropped",
         "<channel><item><title>1</title></item><item><title>2</title></item><item><title>3"
         "</title></item><title>late</title></channel>",
         2,
         {{"", "", "", ""}, {"1", "", "", ""}, {"2", "", "", ""}}},
        {"fixed texts for missing closing texts",
         "<channel><item><title>t</title><description>d <pubDate>p <link>l",
         1,
         {{"", "", "", ""}, {"t", "Link Error", "Date Error", "Description Error"}}},
        {"guid without closing text",
         "<channel><item><guid>g",
         1,
         {{"", "", "", ""}, {"", "Guid Error", "", ""}}},
        {"a title never closed", "<channel><title>Only a title", 1, {{"Title Error", "", "", ""}}},
        {"a tag without > ends the scan",
         "<channel><title>T</title><item><title>A</title><link",
         1,
         {{"T", "", "", ""}, {"A", "", "", ""}}},
        {"an RSS document is not read by the Atom rules",
         "<rss><channel><item><title>A</title><summary>S</summary><link href=\"h\"/>"
         "<description>D</description></item></channel></rss>",
         1,
         {{"", "", "", ""}, {"A", "Link Error", "", "D"}}},
    });
}

// The feed element is found after a declaration, a doctype and a comment, even one holding <by>.
// Only a link with rel alternate or no rel counts, and only the first such link: self and
// enclosure are skipped, a1 is taken with &amp; decoded, and a2 after it is ignored. A link
// without href does not count.
TEST(ParseRSS, AtomRules) {
    // content beats summary unless it only has src and no text, which leaves the summary;
    // published beats any updated before or after it. Missing closing texts give the same fixed
    // texts as RSS, with an unclosed id giving Guid Error in the link cell.
    expectTables({
        {"the feed element after declarations and comments",
         "<?xml version=\"1.0\"?><!-- made <by> hand --><!DOCTYPE feed><feed><title>T</title>"
         "<entry><title>A</title></entry></feed>",
         1,
         {{"T", "", "", ""}, {"A", "", "", ""}}},
        {"only an alternate link, the first one",
         "<feed><entry><link rel=\"self\" href=\"s\"/><link rel=\"enclosure\" href=\"e\"/>"
         "<link href='a1?x=1&amp;y=2' /><link rel=\"alternate\" href=\"a2\"/></entry></feed>",
         1,
         {{"", "", "", ""}, {"", "a1?x=1&y=2", "", ""}}},
        {"a link without href is no link",
         "<feed><entry><link rel=\"alternate\"/><link href=\"a\"/></entry></feed>",
         1,
         {{"", "", "", ""}, {"", "a", "", ""}}},
        {"content wins over a later summary",
         "<feed><entry><content>C</content><summary>S</summary></entry></feed>",
         1,
         {{"", "", "", ""}, {"", "", "", "C"}}},
        {"content given by reference leaves the summary",
         "<feed><entry><summary>S</summary><content src=\"http://x/\" type=\"text/html\"/>"
         "</entry><entry><title>B</title></entry></feed>",
         2,
         {{"", "", "", ""}, {"", "", "", "S"}, {"B", "", "", ""}}},
        {"published wins over updated in any order",
         "<feed><entry><updated>U</updated><published>P</published><updated>U2</updated>"
         "</entry></feed>",
         1,
         {{"", "", "", ""}, {"", "", "P", ""}}},
        {"MaxPosts holds",
         "<feed><entry><title>1</title></entry><entry><title>2</title>"
         "</entry></feed>",
         1,
         {{"", "", "", ""}, {"1", "", "", ""}}},
        {"fixed texts",
         "<feed><title>x<entry><id>i",
         1,
         {{"Title Error", "", "", ""}, {"", "Guid Error", "", ""}}},
        {"date without closing text",
         "<feed><entry><published>p",
         1,
         {{"", "", "", ""}, {"", "", "Date Error", ""}}},
    });
}

// A value left open in a broken feed would take in every item after it, and each item left open
// the same text again. It stops at the next tag that opens or closes an item (an entry in Atom).
TEST(ParseRSS, OpenValuesStopAtTheNextItem) {
    // The fixture has two items whose descriptions never close; each gets Description Error and
    // the third item reads normally. In the ITEM case L1 meets </ITEM\r\n> before </link>, so that
    // link becomes Link Error and the next item starts clean. In Atom only entry tags bound a
    // value: a summary left open before the next <entry> becomes Description Error, while <item>
    // inside a closed summary leaves "a b".
    expectTables({
        {"rss2_unclosed_descriptions.xml: two items never close their description",
         feedDocument("rss2_unclosed_descriptions.xml"),
         3,
         {
             {"Harbour Webcam Notes", "https://webcam.example/", "", ""},
             {"Camera 1 offline", "https://webcam.example/notes/1", "", "Description Error"},
             {"Camera 2 offline", "https://webcam.example/notes/2", "", "Description Error"},
             {"Both cameras back", "https://webcam.example/notes/3", "",
              "All cameras are running again."},
         }},
        {"a channel title left open stops at the first item",
         "<rss><channel><title>News<item><title>A</title></item></channel></rss>",
         1,
         {{"Title Error", "", "", ""}, {"A", "", "", ""}}},
        {"an item's end in any letter case, spread over lines, is a boundary",
         "<rss><channel><item><link>L1</ITEM\r\n><Item about=\"x\"><link>L2</link></item>"
         "</channel></rss>",
         2,
         {{"", "", "", ""}, {"", "Link Error", "", ""}, {"", "L2", "", ""}}},
        {"CDATA, comments and elements whose names only start with item are no boundary",
         "<rss><channel><item><description>a <![CDATA[<item>]]> <!-- </item> --> b<items/> c"
         "<itemref>d</description></item></channel></rss>",
         1,
         {{"", "", "", ""}, {"", "", "", "a --> b cd"}}},
        {"Atom: a summary left open stops at the next entry",
         "<feed><title>T</title><entry><summary>open<entry><summary>S</summary></entry></feed>",
         2,
         {{"T", "", "", ""}, {"", "", "", "Description Error"}, {"", "", "", "S"}}},
        {"Atom: item tags are no boundary in an Atom feed",
         "<feed><entry><summary>a <item> b</item></summary></entry></feed>",
         1,
         {{"", "", "", ""}, {"", "", "", "a b"}}},
    });
}

// A guid is the item's address only when the item has no link. A guid standing inside a link
// left open is judged by the link's text before it, not by all that follows up to the link's
// closing text: a feed of many such pairs would otherwise have the rest of the item read again
// at every guid.
TEST(ParseRSS, GuidInsideAnOpenLink) {
    // With L before the guid, the guid does not replace the link, and the link's whole text with
    // its tags removed gives "LG more". With nothing before the guid, its G becomes the link. Link
    // and guid tags nested twice still give L, and in Atom an id inside an open id gives I.
    expectTables({
        {"link text before the guid",
         "<rss><channel><item><link>L<guid>G</guid> more</link></item></channel></rss>",
         1,
         {{"", "", "", ""}, {"", "LG more", "", ""}}},
        {"no link text before the guid",
         "<rss><channel><item><link><guid>G</guid>x</link></item></channel></rss>",
         1,
         {{"", "", "", ""}, {"", "G", "", ""}}},
        {"pairs of link and guid tags",
         "<rss><channel><item><link><guid><link>L<guid><guid></link></item></channel></rss>",
         1,
         {{"", "", "", ""}, {"", "L", "", ""}}},
        {"Atom: an id inside an open id",
         "<feed><entry><id><id>I</id></id></entry></feed>",
         1,
         {{"", "", "", ""}, {"", "I", "", ""}}},
    });
}

// The scan reads the document as it came: line breaks inside tags count as spaces, in names,
// attributes and the ends of tag texts alike.
TEST(ParseRSS, LineBreaksInsideTags) {
    // "<title\r\n>", "</title\r\n>" and "<guid\r\nisPermaLink" are recognised, and "A\r\nB"
    // becomes "A B". In Atom a rel with line breaks around alternate still counts, and href
    // "a\r\nb" comes out as "a b", so breaks inside attribute values also become single spaces.
    expectTables({
        {"RSS",
         "<rss\r\n version=\"2.0\"><channel\r\n><title\r\n>T</title><item\n><title>A\r\nB"
         "</title\r\n><guid\r\nisPermaLink=\"false\">G</guid><enclosure url=\"u\"\r\n/>"
         "<description>D</description></item></channel></rss>",
         1,
         {{"T", "", "", ""}, {"A B", "G", "", "D"}}},
        {"Atom link attributes",
         "<feed\n><entry><link\r\nrel=\"\r\nalternate\r\n\"\r\nhref=\"a\r\nb\"\r\n/>"
         "<title\r\ntype=\"text\">T</title></entry></feed>",
         1,
         {{"", "", "", ""}, {"T", "a b", "", ""}}},
    });
}

// What reaches a message: the rebuild cleans each cell once more and wraps it.
TEST(ParseRSS, CellsBecomeMessageText) {
    // The second parse below reuses this table, and only a cell that parse writes is read after
    // it.
    ItemTable table;
    // maxPosts 1 keeps only the first item, whose description the fixture case above expects to
    // hold the once-decoded markup.
    ParseRSS(feedDocument("rss2_escaped_html_description.xml"), table, 1);
    // StripHTML turns the paragraph and break tags into line breaks and drops <b>;
    // ConvertHTMLChars then decodes &amp; and &quot;. Each <p>, </p> and <br /> gives one \r\n
    // here: the first <p> leads with \r\n, </p><p> gives \r\n\r\n and the last </p> ends the text.
    EXPECT_EQ(
        ConvertHTMLChars(StripHTML(table.cell(1, kDescription))),
        u"\r\nBring your spare seeds to the AGM.\r\nTea & cake provided.\r\n\r\nPlot 12\u2019s "
        u"leeks won \"Best in Show\".\r\n"_s);
    // Row 0 held "Plot news &amp; swaps"; the same two calls leave plain "Plot news & swaps", with
    // no tags to remove.
    EXPECT_EQ(ConvertHTMLChars(StripHTML(table.cell(0, kDescription))), "Plot news & swaps");

    // maxPosts 2 leaves room for the long-title item in row 1.
    ParseRSS(feedDocument("rss2_long_title.xml"), table, 2);
    // With width 78 the break comes after "are ": "Title: " plus the title up to that word is
    // exactly 78 characters, trailing space included, and "withdrawn" would pass the width, so
    // \r\n follows the space and the remaining 62 characters fit on the second line.
    EXPECT_EQ(WordWrap("Title: " + table.cell(1, kTitle), 78, false),
              "Title: Winter timetable: the 06:40 and 07:15 sailings from the north pier are \r\n"
              "withdrawn until the end of February while the ramp is repaired");
}

} // namespace
} // namespace zeft

namespace zeft {
namespace {

// holdsOwnMarkup records, per cell, whether the raw value brought markup of its own. A CDATA
// section marks it; character references such as &lt;p&gt; or &amp; do not.
TEST(ParseRss, RemembersWhichValuesHeldMarkupOfTheirOwn) {
    // Row 0's title and row 2's description come as CDATA; row 1's description is escaped text
    // only.
    const QString feed = QStringLiteral(
        "<rss><channel><title><![CDATA[Use &lt;b&gt; tags]]></title><link>http://a.example/</link>"
        "<item><title>Plain &amp; simple</title><description>&lt;p&gt;Escaped&lt;/p&gt;"
        "</description></item><item><title>Second</title><description><![CDATA[<p>Inline "
        "&lt;title&gt;</p>]]></description></item></channel></rss>");
    ItemTable table;
    // maxPosts 2 makes rows 1 and 2 the two items, and row 0 the channel.
    ParseRSS(feed, table, 2);
    // Row 0 and row 2 are flagged only in the cells whose value was CDATA; the link, the plain
    // title and the escaped description are not.
    EXPECT_TRUE(table.holdsOwnMarkup(0, kTitle));
    EXPECT_FALSE(table.holdsOwnMarkup(0, kLink));
    EXPECT_FALSE(table.holdsOwnMarkup(1, kTitle));
    EXPECT_FALSE(table.holdsOwnMarkup(1, kDescription));
    EXPECT_TRUE(table.holdsOwnMarkup(2, kDescription));
    EXPECT_FALSE(table.holdsOwnMarkup(2, kTitle));
    // A cell set anew forgets what its former value held.
    table.setCell(2, kDescription, QStringLiteral("x"));
    EXPECT_FALSE(table.holdsOwnMarkup(2, kDescription));
}

} // namespace
} // namespace zeft

namespace zeft {
namespace {
using namespace Qt::StringLiterals;

// Attribute values of an Atom link are read as the document means them: a character reference
// in rel counts as the character it stands for, as in href.
TEST(ParseRSS, AtomLinkAttributesAreDecodedBeforeTheyCount) {
    // Each case puts its link into an entry that also has an id, so a link that does not count
    // shows up as the id standing in for it.
    const auto entry = [](const char* link) {
        return "<feed><entry><id>tag:tides.example,2025:7</id>" + QString::fromLatin1(link) +
               "</entry></feed>";
    };
    // &#97; is a and &#x65; is e, so the first two rels read alternate and their href is taken,
    // the href decoded too (&#112; gives p, &amp; gives &). &#115;elf reads self, so that link is
    // skipped and the id fills the link cell.
    expectTables({
        {"decimal reference",
         entry("<link rel=\"&#97;lternate\" href=\"https://a.example/\"/>"),
         1,
         {{"", "", "", ""}, {"", "https://a.example/", "", ""}}},
        {"hexadecimal reference, href decoded alike",
         entry("<link rel='alternat&#x65;' href='https://a.example/&#112;?x=1&amp;y=2'/>"),
         1,
         {{"", "", "", ""}, {"", "https://a.example/p?x=1&y=2", "", ""}}},
        {"a decoded rel that names something else",
         entry("<link rel=\"&#115;elf\" href=\"https://a.example/feed\"/>"),
         1,
         {{"", "", "", ""}, {"", "tag:tides.example,2025:7", "", ""}}},
    });
}

// An image or textInput block names a picture or a search form: its title and link never take
// the place of the channel's or the item's own.
TEST(ParseRSS, ImageAndTextInputBlocks) {
    // Blocks are recognised in any letter case and inside items too. A block ends at its own
    // closing tag, at the next item tag, or at the end of the item around it, and an empty image
    // tag opens none. In the open-in-item case the item keeps no title, since photo was inside the
    // block. The title T after </item> fills row 0. Where the only link is inside an image, the
    // guid G fills the item's link.
    expectTables({
        {"rss2_image_block_before_title.xml: image before the title, textInput after the items",
         feedDocument("rss2_image_block_before_title.xml"),
         2,
         {
             {"Coastline Courier - Local news", "https://courier.example/local/", "",
              "Search the Courier"},
             {"New ferry arrives after delivery voyage",
              "https://courier.example/local/2025/08/26/new-ferry/",
              "Tue, 26 Aug 2025 06:15:00 +0100",
              "The new ferry tied up at the south pier on Monday evening."},
             {"Harbour wall repairs to start in October",
              "https://courier.example/local/2025/08/25/harbour-wall/",
              "Mon, 25 Aug 2025 17:42:00 +0100",
              "The council has approved the repairs after the winter storms."},
         }},
        {"a channel whose only title is its image's has none",
         "<rss><channel><image><url>u</url><title>Logo</title><link>L</link></image><item>"
         "<title>A</title></item></channel></rss>",
         1,
         {{"", "", "", ""}, {"A", "", "", ""}}},
        {"a block inside an item, names in any case",
         "<rss><channel><item><title>A</title><IMAGE><url>u</url><Title>photo</Title><link>P"
         "</link></IMAGE><link>LA</link></item><item><textinput><title>S</title><link>Q</link>"
         "</textinput><title>B</title></item></channel></rss>",
         2,
         {{"", "", "", ""}, {"A", "LA", "", ""}, {"B", "", "", ""}}},
        {"a block left open ends at the next item tag",
         "<rss><channel><title>T</title><image><url>u</url><title>logo</title><item><title>A"
         "</title><link>LA</link></item></channel></rss>",
         1,
         {{"T", "", "", ""}, {"A", "LA", "", ""}}},
        {"a block left open in an item ends at the item's end",
         "<rss><channel><item><image><title>photo</title></item><title>T</title></channel></rss>",
         1,
         {{"T", "", "", ""}, {"", "", "", ""}}},
        {"an empty image element opens no block",
         "<rss><channel><image rdf:resource=\"logo.png\" /><title>T</title><link>L</link>"
         "</channel></rss>",
         1,
         {{"T", "L", "", ""}}},
        {"a block ends at its own closing tag",
         "<rss><channel><textInput><title>Search</title></textInput><title>T</title><link>L"
         "</link></channel></rss>",
         1,
         {{"T", "L", "", ""}}},
        {"a guid still stands in for the missing link",
         "<rss><channel><item><image><link>P</link></image><guid>G</guid></item></channel></rss>",
         1,
         {{"", "", "", ""}, {"", "G", "", ""}}},
    });
}

// When an item's description would give an empty message body, the body comes from the first of
// content:encoded, media:description and itunes:summary that has text.
TEST(ParseRSS, EmptyBodiesTakeTheFeedsOwnText) {
    // Fixtures whose descriptions hold only images, a podcast feed and an Atom feed with media
    // groups. In the Atom feed the second video entry has no source with text and keeps an empty
    // body.
    expectTables({
        {"rss2_wordpress_image_only_descriptions.xml",
         feedDocument("rss2_wordpress_image_only_descriptions.xml"),
         3,
         {
             {"Saltmarsh Gardeners", "https://saltmarsh.example", "",
              "Growing things where the wind blows"},
             {"Sea kale in the shingle bed", "https://saltmarsh.example/2025/08/26/sea-kale/",
              "Tue, 26 Aug 2025 08:12:38 +0000",
              u"\r\n\r\nThe sea kale we sowed in March has come up through the shingle at last."
              u"\r\n\r\n\r\n\r\nIt wants no feeding \u2013 just salt spray & patience."
              u"\r\n\r\n"_s},
             {"Windbreak hedge: what survived the winter",
              "https://saltmarsh.example/2025/08/12/windbreak/", "Tue, 12 Aug 2025 17:40:02 +0000",
              "\r\n\r\nTamarisk and escallonia came through. The griselinia did not.\r\n\r\n"},
             {"Seed swap on Saturday", "https://saltmarsh.example/2025/08/01/seed-swap/",
              "Fri, 01 Aug 2025 09:00:00 +0000",
              "Bring seeds in paper envelopes, labelled. Tea from ten."},
         }},
        {"rss2_podcast_itunes_summary.xml",
         feedDocument("rss2_podcast_itunes_summary.xml"),
         2,
         {
             {"Tide Tables Talk", "https://tidetalk.example/", "",
              "A weekly half hour about the sea."},
             {"Episode 42: Spring tides", "tidetalk-ep42", "Thu, 21 Aug 2025 06:00:00 GMT",
              "Why the biggest tides come twice a month, and what the harbour master does about "
              "them. With Jenna from the lifeboat station."},
             {"Episode 41: Crabbing & the law", "tidetalk-ep41", "Thu, 14 Aug 2025 06:00:00 GMT",
              "Minimum sizes, pot limits & who checks them."},
         }},
        {"atom_video_media_group.xml",
         feedDocument("atom_video_media_group.xml"),
         2,
         {
             {"Harbour Cam Highlights", "https://video.example/channel/UCx7Qe2harbourcam",
              "2019-04-02T10:11:12+00:00", ""},
             {"Seals on the slipway at low tide", "https://video.example/watch?v=Qm3kP0aZx1c",
              "2025-08-24T17:30:05+00:00",
              "Three grey seals hauled out on the lifeboat slipway this evening & stayed until "
              "the tide turned. Filmed from the harbour wall camera. Live stream: "
              "https://video.example/live"},
             {"Timelapse: fishing fleet leaves before dawn",
              "https://video.example/watch?v=b7Rt2LwQe0s", "2025-08-20T05:02:44+00:00", ""},
         }},
    });
    // Puts the given elements into one item of one channel, so each case expects an empty row 0
    // and one item row.
    const auto item = [](const char* inside) {
        return "<rss><channel><item>" + QString::fromLatin1(inside) + "</item></channel></rss>";
    };
    // Expected rows for such an item: an empty channel row and an item with only a description.
    const auto bodyOf = [](const char* body) {
        return std::vector<Row>{{"", "", "", ""}, {"", "", "", QString::fromUtf8(body)}};
    };
    // C beats M and S whatever their order. A description is judged after both passes, so no-break
    // spaces, a <br/> or escaped markup holding only an image count as empty, and a description
    // with Description Error is kept. Among elements of one kind the last closed one counts even
    // when blank, so a blank second content:encoded gives way to S. One left open or written as an
    // empty tag is ignored. Sources inside passed-over elements such as media:group count, but not
    // on the channel or between items.
    expectTables({
        {"the sources in their order of preference",
         item("<itunes:summary>S</itunes:summary><media:description>M</media:description>"
              "<content:encoded>C</content:encoded>"),
         1, bodyOf("C")},
        {"a description with text keeps it",
         item("<description>D</description><content:encoded>C</content:encoded>"), 1, bodyOf("D")},
        {"a description that lost its end keeps its error text",
         item("<description>D<content:encoded>C</content:encoded>"), 1,
         bodyOf("Description Error")},
        {"a description of no-break spaces and line breaks is empty",
         item("<description>&#160;&nbsp; <br/> </description><itunes:summary>S</itunes:summary>"),
         1, bodyOf("S")},
        {"escaped markup counts after the second pass",
         item("<description>&lt;p&gt;&lt;img src=\"a.jpg\"&gt;&lt;/p&gt;</description>"
              "<itunes:summary>S</itunes:summary>"),
         1, bodyOf("S")},
        {"an empty source gives way to the next",
         item("<content:encoded><![CDATA[<img src=\"a.jpg\">]]></content:encoded>"
              "<itunes:summary>S</itunes:summary>"),
         1, bodyOf("S")},
        {"the last of a kind counts, even when empty",
         item("<content:encoded>C1</content:encoded><content:encoded> </content:encoded>"
              "<itunes:summary>S</itunes:summary>"),
         1, bodyOf("S")},
        {"one left open contributes nothing",
         item("<media:description>M1</media:description><media:description>M2"), 1, bodyOf("M1")},
        {"an empty element tag has no closing text",
         item("<content:encoded>C</content:encoded><content:encoded /><itunes:summary>S"
              "</itunes:summary>"),
         1, bodyOf("C")},
        {"read inside elements the scan passes over, after the description",
         item("<description></description><media:group><media:content url=\"v\"/>"
              "<media:description>M</media:description></media:group>"),
         1, bodyOf("M")},
        {"Atom: an entry without content or summary",
         "<feed><entry><media:group><media:description>M</media:description></media:group>"
         "</entry><entry><summary>S</summary><content:encoded>C</content:encoded></entry></feed>",
         2,
         {{"", "", "", ""}, {"", "", "", "M"}, {"", "", "", "S"}}},
        {"not for the channel, nor between items",
         "<rss><channel><content:encoded>C</content:encoded><item><title>A</title></item>"
         "<itunes:summary>S</itunes:summary><item><title>B</title></item></channel></rss>",
         2,
         {{"", "", "", ""}, {"A", "", "", ""}, {"B", "", "", ""}}},
    });
}

// The body taken keeps what its own raw value held: markup (a CDATA section) or none.
TEST(ParseRSS, ATakenBodyRemembersItsOwnMarkup) {
    // The first item's description is an image only, so its body comes from itunes:summary; the
    // second's is empty, so its body comes from content:encoded.
    ItemTable table;
    ParseRSS(QStringLiteral(
                 "<rss><channel><item><description><![CDATA[<img src=\"a.jpg\">]]></description>"
                 "<itunes:summary>Fish &amp;lt;3 chips</itunes:summary></item><item><description>"
                 "</description><content:encoded><![CDATA[<p>Chips</p>]]></content:encoded></item>"
                 "</channel></rss>"),
             table, 2);
    // &amp;lt;3 comes out as <3, so the taken summary is decoded right down to the character.
    EXPECT_EQ(table.cell(1, kDescription), "Fish <3 chips");
    // The summary had no CDATA, so the cell is not flagged even though it now holds a < sign.
    EXPECT_FALSE(table.holdsOwnMarkup(1, kDescription));
    // The paragraph tags of the CDATA body have already become \r\n\r\n on each side of the text.
    EXPECT_EQ(table.cell(2, kDescription), "\r\n\r\nChips\r\n\r\n");
    // Flagged because the content:encoded value that was taken was a CDATA section.
    EXPECT_TRUE(table.holdsOwnMarkup(2, kDescription));
}

// Feeds of the Dublin Core module date their items with dc:date instead of pubDate.
TEST(ParseRSS, DublinCoreDates) {
    // Puts the given elements into one item of one channel.
    const auto item = [](const char* inside) {
        return "<rss><channel><item>" + QString::fromLatin1(inside) + "</item></channel></rss>";
    };
    // Expected rows for such an item: an empty channel row and an item with only a date.
    const auto dateOf = [](const char* date) {
        return std::vector<Row>{{"", "", "", ""}, {"", "", QString::fromLatin1(date), ""}};
    };
    // The fixture's items carry dc:date; each date is kept as written, offset included.
    expectTables({
        {"rss1_dc_date.xml",
         feedDocument("rss1_dc_date.xml"),
         2,
         {
             {"Porthkennack Lifeboat Station", "https://lifeboat.example/", "",
              "Launches, exercises and open days"},
             {"Service launch: yacht aground on the bar",
              "https://lifeboat.example/launches/2025-08-25", "2025-08-25T19:40:00+01:00",
              "The all-weather boat launched at 17:52 to a yacht aground on the bar. Two people "
              "were taken off and the yacht was towed clear on the rising tide."},
             {"Open day on Sunday", "https://lifeboat.example/news/open-day",
              "2025-08-18T08:15:00+01:00",
              "Boathouse tours, a launch demonstration at two o'clock and the souvenir stall."},
         }},
    });
    // A pubDate with text wins wherever dc:date stands; a blank one gives way, but one ending in
    // Date Error is kept. Of several dc:date the last closed one counts; one left open or written
    // as an empty tag is ignored, and one inside a passed-over element such as source still
    // counts. In Atom, published or updated comes first and dc:date fills only an entry with
    // neither; a dc:date on the channel goes nowhere.
    expectTables({
        {"pubDate wins wherever dc:date stands", item("<dc:date>D</dc:date><pubDate>P</pubDate>"),
         1, dateOf("P")},
        {"an empty pubDate gives way", item("<pubDate>  </pubDate><dc:date>D</dc:date>"), 1,
         dateOf("D")},
        {"a pubDate that lost its end keeps its error text", item("<pubDate>P<dc:date>D</dc:date>"),
         1, dateOf("Date Error")},
        {"the last one counts", item("<dc:date>D1</dc:date><dc:date>D2</dc:date>"), 1,
         dateOf("D2")},
        {"one left open contributes nothing", item("<dc:date>D1</dc:date><dc:date>D2"), 1,
         dateOf("D1")},
        {"an empty element tag has no closing text", item("<dc:date>D1</dc:date><dc:date />"), 1,
         dateOf("D1")},
        {"inside an element the scan passes over",
         item("<source url=\"s\"><dc:date>D</dc:date></source>"), 1, dateOf("D")},
        {"Atom: published or updated first",
         "<feed><entry><dc:date>D</dc:date><updated>U</updated></entry><entry><dc:date>D"
         "</dc:date></entry></feed>",
         2,
         {{"", "", "", ""}, {"", "", "U", ""}, {"", "", "D", ""}}},
        {"not for the channel",
         "<rss><channel><dc:date>C</dc:date></channel></rss>",
         1,
         {{"", "", "", ""}}},
    });
}

// Links given relative to the document are read against the address it came from, or in Atom
// against the xml:base in effect. A guid or id standing in for a link is no URL to resolve.
TEST(ParseRSS, RelativeLinks) {
    const QString from = QStringLiteral("https://feeds.example.org/news/feed.xml");
    expectTables(
        {
            {"rss2_relative_item_links.xml",
             feedDocument("rss2_relative_item_links.xml"),
             4,
             {
                 {"Quayside Ferry Notices", "https://feeds.example.org/", "",
                  "Sailings, delays and timetable changes"},
                 {"Release of the autumn timetable",
                  "https://feeds.example.org/2025/08/26/release/",
                  "Tue, 26 Aug 2025 07:30:00 +0100",
                  "The autumn timetable starts on the first of October."},
                 {"Morning sailing cancelled",
                  "https://feeds.example.org/news/notices/cancelled.html?day=2025-08-22#north",
                  "Fri, 22 Aug 2025 06:05:00 +0100",
                  "The 06:40 from the north pier is cancelled because of fog."},
                 {"Pier webcam", "https://cams.quayside.example/north-pier", "",
                  "The north pier camera is back online."},
                 {"Fares from September", "fares-2025-09", "", "Return fares rise by 20p."},
             }},
            {"atom_relative_links_xml_base.xml",
             feedDocument("atom_relative_links_xml_base.xml"),
             3,
             {
                 {"Release notes from tide-tables",
                  "https://code.example.org/harbour/tide-tables/releases", "2025-08-26T10:04:31Z",
                  ""},
                 {"v2.3.0", "https://code.example.org/harbour/tide-tables/releases/tag/v2.3.0",
                  "2025-08-26T10:04:31Z",
                  "<h2>Changes</h2> <ul> <li>Predictions for the two new gauges on the north "
                  "quay</li> <li>Heights now rounded to the centimetre</li> </ul>"},
                 {"v2.2.1", "https://code.example.org/harbour/tide-tables/releases/tag/v2.2.1",
                  "2025-07-30T16:20:00Z", "<p>Fixes the summer time offset.</p>"},
                 {"v2.2.0", "https://code.example.org/harbour/tide-tables/compare/v2.1.0...v2.2.0",
                  "2025-07-02T09:00:00Z", "<p>See the comparison for every change.</p>"},
             }},
            {"RSS: decoded first, and what is no usable link stays as it is",
             "<rss><channel><item><link>a.html?x=1&amp;y=2</link></item><item><link>a b.html"
             "</link></item><item><link>http://other.example/x</link></item><item><link></link>"
             "<guid>/p/4</guid></item></channel></rss>",
             4,
             {{"", "", "", ""},
              {"", "https://feeds.example.org/news/a.html?x=1&y=2", "", ""},
              {"", "a b.html", "", ""},
              {"", "http://other.example/x", "", ""},
              {"", "/p/4", "", ""}}},
            {"Atom: bases nest, an entry's holds only inside it",
             "<feed xml:base=\"/blog/\"><link href=\"./\"/><entry xml:base=\"2025/\"><link "
             "xml:base=\"08/\" href=\"26/release/\"/></entry><entry><link href=\"notes.html\"/>"
             "</entry><entry xml:base=\"https://mirror.example/m/\"><link href=\"../x\"/></entry>"
             "</feed>",
             3,
             {{"", "https://feeds.example.org/blog/", "", ""},
              {"", "https://feeds.example.org/blog/2025/08/26/release/", "", ""},
              {"", "https://feeds.example.org/blog/notes.html", "", ""},
              {"", "https://mirror.example/x", "", ""}}},
            {"Atom: an empty href is no link, and the id may follow",
             "<feed><entry><link href=\"\"/><id>post-9</id></entry><entry xml:base=\"\"><link "
             "href=\"p\"/></entry></feed>",
             2,
             {{"", "", "", ""},
              {"", "post-9", "", ""},
              {"", "https://feeds.example.org/news/p", "", ""}}},
        },
        from);
    // Without the document's address only an absolute base helps.
    expectTables({
        {"no address",
         "<feed xml:base=\"/b/\"><entry><link href=\"x\"/></entry><entry xml:base=\"http://h/d/\">"
         "<link href=\"y\"/></entry></feed>",
         2,
         {{"", "", "", ""}, {"", "x", "", ""}, {"", "http://h/d/y", "", ""}}},
        {"RSS without an address",
         "<rss><channel><link>/</link><item><link>/a</link></item></channel></rss>",
         1,
         {{"", "/", "", ""}, {"", "/a", "", ""}}},
    });
}

} // namespace
} // namespace zeft
