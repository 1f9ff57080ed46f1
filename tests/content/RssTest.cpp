#include "content/Rss.h"

#include "content/Entities.h"
#include "content/Markup.h"
#include "content/TextShaping.h"
#include "support/TestSupport.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace zeft {
namespace {
using namespace Qt::StringLiterals;

// Title, link, date, description.
using Row = std::array<QString, 4>;

// The whole table as text, one line per row, so that a failure shows every cell.
QString dump(const ItemTable& table) {
    QString out;
    for (int row = 0; row <= table.lastRow(); ++row) {
        out += QStringLiteral("row %1:").arg(row);
        for (int field = kTitle; field <= kDescription; ++field)
            out += QStringLiteral(" [") + table.cell(row, field) + QLatin1Char(']');
        out += QLatin1Char('\n');
    }
    return out;
}

// The table ParseRSS should make: `rows` from row 0 on, every other row up to maxPosts empty.
QString expectedDump(const std::vector<Row>& rows, int maxPosts) {
    ItemTable table;
    table.reshape(maxPosts);
    for (size_t row = 0; row < rows.size(); ++row) {
        for (int field = kTitle; field <= kDescription; ++field)
            table.setCell(int(row), field, rows[row][size_t(field - 1)]);
    }
    return dump(table);
}

// A feed document as the update driver hands it over: tabs already turned into spaces.
QString feedDocument(const QString& fixture) {
    QString text = QString::fromUtf8(test::readFixture(QStringLiteral("content/") + fixture));
    EXPECT_FALSE(text.isEmpty()) << fixture.toStdString();
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

struct FeedCase {
    const char* name;
    QString document;
    int maxPosts;
    std::vector<Row> rows;
};

void expectTables(const std::vector<FeedCase>& cases) {
    for (const FeedCase& c : cases) {
        ItemTable table;
        ParseRSS(c.document, table, c.maxPosts);
        EXPECT_EQ(table.lastRow(), c.maxPosts) << c.name;
        EXPECT_EQ(dump(table), expectedDump(c.rows, c.maxPosts)) << c.name;
    }
}

TEST(ParseRSS, RealFeedShapes) {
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
        // The image's title and link stand in the channel's context and replace its own.
        {"rss2_image_block.xml",
         feedDocument("rss2_image_block.xml"),
         2,
         {
             {"Council crest", "https://council.example/", "", "Decisions and notices"},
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
             {"Perseids peak this weekend", "http://observatory.example/2024/perseids", "",
              "Best after midnight, away from street lights."},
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

TEST(ParseRSS, ScanRules) {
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

TEST(ParseRSS, AtomRules) {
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
    ItemTable table;
    ParseRSS(feedDocument("rss2_escaped_html_description.xml"), table, 1);
    EXPECT_EQ(
        ConvertHTMLChars(StripHTML(table.cell(1, kDescription))),
        u"\r\nBring your spare seeds to the AGM.\r\nTea & cake provided.\r\n\r\nPlot 12\u2019s "
        u"leeks won \"Best in Show\".\r\n"_s);
    EXPECT_EQ(ConvertHTMLChars(StripHTML(table.cell(0, kDescription))), "Plot news & swaps");

    ParseRSS(feedDocument("rss2_long_title.xml"), table, 2);
    EXPECT_EQ(WordWrap("Title: " + table.cell(1, kTitle), 78, false),
              "Title: Winter timetable: the 06:40 and 07:15 sailings from the north pier are \r\n"
              "withdrawn until the end of February while the ramp is repaired");
}

} // namespace
} // namespace zeft

namespace zeft {
namespace {

TEST(ParseRss, RemembersWhichValuesHeldMarkupOfTheirOwn) {
    const QString feed = QStringLiteral(
        "<rss><channel><title><![CDATA[Use &lt;b&gt; tags]]></title><link>http://a.example/</link>"
        "<item><title>Plain &amp; simple</title><description>&lt;p&gt;Escaped&lt;/p&gt;"
        "</description></item><item><title>Second</title><description><![CDATA[<p>Inline "
        "&lt;title&gt;</p>]]></description></item></channel></rss>");
    ItemTable table;
    ParseRSS(feed, table, 2);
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
