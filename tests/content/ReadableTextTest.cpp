/*
 * Tests renderReadableBody, which turns feed HTML into plain text wrapped at 78 columns, joined by
 * CR LF, with numbered link references and a closing "Links:" list. It also tests
 * titleFromReadableBody, which derives a title from that text, and limitNesting, whose output is
 * measured with parsedTreeDepth. Most cases are table rows: raw HTML, a base address and the whole
 * expected body, built from line lists. Fixture files come through test::readFixture. Comparisons
 * go through shown() so that line endings stay visible in failure output.
 */
#include "content/ReadableText.h"

#include <QStringList>

#include <initializer_list>

#include <gtest/gtest.h>

#include "content/ReadableNesting.h"
#include "support/TestSupport.h"

namespace zeft {
namespace {

// A body as its lines, joined the way the renderer joins them.
QString lines(std::initializer_list<const char*> text) {
    QStringList list;
    for (const char* line : text)
        list.append(QString::fromUtf8(line));
    // No CR LF is added after the last line, which matches rendered bodies: they end without a
    // line break.
    return list.join(QStringLiteral("\r\n"));
}

// The base defaults to empty, so a relative href resolves to nothing and gets no reference number.
QString readable(const char* raw, const char* base = "") {
    return renderReadableBody(QString::fromUtf8(raw), QString::fromUtf8(base));
}

// Shows the CR LFs in a failure message.
std::string shown(QString text) {
    // The text is taken by value, so replace edits a copy. Each CR LF becomes a return arrow plus
    // LF, and a lone CR or LF is left as it is, so a mismatch in line endings shows up in the
    // printed strings.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\u21b5\n")).toStdString();
}

struct Case {
    const char* name;
    const char* raw;
    QString expected;
};

// Every case uses the same base. A failure is labelled with the case name, and the loop goes on,
// because EXPECT_EQ does not end the test.
void expectBodies(const std::vector<Case>& cases, const char* base = "") {
    for (const Case& c : cases)
        EXPECT_EQ(shown(readable(c.raw, base)), shown(c.expected)) << c.name;
}

struct FixtureCase {
    const char* file;
    const char* base;
    QString expected;
};

TEST(ReadableText, RendersFeedBodiesAsAWhole) {
    // Each fixture checks the whole rendering. Blocks are separated by one empty line, numbered
    // items continue under their text, images become [image: ...] marks and code keeps its
    // indentation. References are numbered by first appearance, and a repeated address reuses its
    // number: the minutes link is [1] twice. An address written as plain text gets no number.
    const FixtureCase cases[] = {
        {"readable_wordpress_article.html", "https://harbour.example.org/2024/03/summer-season/",
         lines({
             "The harbour board met on Tuesday to plan the summer season. Read the full",
             "minutes [1] or the short version [1].",
             "",
             "What was agreed",
             "",
             "1. Extend the pier by forty metres.",
             "2. Repaint the lighthouse:",
             "  - white tower,",
             "  - red lantern room.",
             "3. Open the ferry booking on the ferry page [2] from the first of May, once",
             "   the timetable for the summer has been agreed with the operators.",
             "",
             "[image: The pier at low tide]",
             "",
             "The pier at low tide.",
             "",
             "The new tide table script:",
             "",
             "def high_tide(day):",
             "        return TABLE[day]  # metres",
             "",
             "print(high_tide(3))",
             "",
             "Questions go to the board; the minutes stay at",
             "https://harbour.example.org/2024/03/minutes/.",
             "",
             "The post Summer season [3] appeared first on Harbour Board [4].",
             "",
             "Links:",
             "[1] https://harbour.example.org/2024/03/minutes/",
             "[2] https://harbour.example.org/2024/03/summer-season/ferry/",
             "[3] https://harbour.example.org/2024/03/summer-season/",
             "[4] https://harbour.example.org",
         })},
        {"readable_mastodon_status.html", "https://social.example.net/@tidewatch/112",
         lines({
             "Low tide this morning at the old pier, the lowest in years! @harbourmaster [1]",
             "took the photos.",
             "",
             "#tides [2] #harbour [3] https://tides.example.org/2024/03/12",
             "",
             "Links:",
             "[1] https://social.example.net/@harbourmaster",
             "[2] https://social.example.net/tags/tides",
             "[3] https://social.example.net/tags/harbour",
         })},
        {"readable_podcast_show_notes.html", "https://podcast.example.com/episodes/42",
         lines({
             "In this episode we talk to the harbour master about tides, storms & the new",
             "pier. It\u2019s our longest episode yet.",
             "",
             "Show notes",
             "",
             "- 00:00 \u2013 Welcome",
             "- 04:12 \u2013 Tide tables explained (the table [1])",
             "- 31:40 \u2013 Listener Q&A",
             "",
             "Support the show: become a member [2] \u2014 thank you!",
             "",
             "Links:",
             "[1] https://tides.example.org/table",
             "[2] https://podcast.example.com/support?ref=feed&ep=42",
         })},
        {"readable_news_table.html", "https://news.example.com/regatta/results",
         lines({
             "Results of the harbour regatta on Saturday:",
             "",
             "Open class",
             "Place | Boat | Time",
             "1 | Sea Swallow | 1:02:14",
             "2 | Northern Light | 1:03:40",
             "3 | Gull [1] |",
             "",
             "Full results follow next week.",
             "",
             "Links:",
             "[1] https://news.example.com/boats/gull",
         })},
        {"readable_embeds_dropped.html", "https://harbour.example.org/",
         lines({"Watch the launch:", "", "Thanks for reading."})},
    };
    for (const FixtureCase& c : cases) {
        // The fixture path gets the content/ prefix, and its bytes are decoded as UTF-8 before
        // rendering with the case's base.
        const QString raw = QString::fromUtf8(
            test::readFixture(QStringLiteral("content/") + QString::fromUtf8(c.file)));
        EXPECT_EQ(shown(renderReadableBody(raw, QString::fromUtf8(c.base))), shown(c.expected))
            << c.file;
    }
}

TEST(ReadableText, TitleOfAStatusWithoutOne) {
    const QString raw =
        QString::fromUtf8(test::readFixture("content/readable_mastodon_status.html"));
    const QString body = renderReadableBody(raw, QStringLiteral("https://social.example.net/"));
    // The status has no title of its own, so the first rendered line supplies it. That line is too
    // long, and the last space within 57 characters falls after "in" at 52. The result is 52
    // characters plus "...", 55 in all; " years!" would run past 57.
    EXPECT_EQ(titleFromReadableBody(body).toStdString(),
              "Low tide this morning at the old pier, the lowest in...");
}

TEST(ReadableText, SeparatesBlocksByExactlyOneEmptyLine) {
    // Any run of breaks, empty or space-only paragraphs, or nested containers collapses to exactly
    // one empty line between blocks, while a single <br> only ends a line. A later paragraph in a
    // list item continues under the item text, indented by two spaces. An empty line inside a
    // quote keeps a bare ">". Empty lines at the edges of <pre> are dropped, and several in a row
    // become one.
    expectBodies({
        {"paragraphs", "<p>One.</p><p>Two.</p>", lines({"One.", "", "Two."})},
        {"empty paragraphs between", "<p>One.</p><p></p><p>&nbsp;</p><p> </p><p>Two.</p>",
         lines({"One.", "", "Two."})},
        {"nested blocks", "<div><div><p>One.</p></div></div><section><p>Two.</p></section>",
         lines({"One.", "", "Two."})},
        {"heading", "<h3>Tides</h3>High water at noon.",
         lines({"Tides", "", "High water at noon."})},
        {"one break", "One.<br>Two.", lines({"One.", "Two."})},
        {"breaks in a row", "One.<br><br><br><br>Two.", lines({"One.", "", "Two."})},
        {"breaks around blocks", "<br><p>One.</p><br><br><p>Two.</p><br>",
         lines({"One.", "", "Two."})},
        {"nothing at the ends", "\n  <p>\n One. </p>  \n", lines({"One."})},
        {"list between paragraphs", "<p>Before</p><ul><li>a</li><li>b</li></ul><p>After</p>",
         lines({"Before", "", "- a", "- b", "", "After"})},
        {"paragraphs inside an item", "<ul><li><p>a</p><p>more a</p></li><li><p>b</p></li></ul>",
         lines({"- a", "  more a", "- b"})},
        {"quote", "<p>He said:</p><blockquote><p>One.</p><p>Two.</p></blockquote><p>End.</p>",
         lines({"He said:", "", "> One.", ">", "> Two.", "", "End."})},
        {"quotes side by side", "<blockquote>One.</blockquote><blockquote>Two.</blockquote>",
         lines({"> One.", "", "> Two."})},
        {"empty lines in code", "<pre>\n\nx = 1\n\n\n\ny = 2\n\n</pre><p>End.</p>",
         lines({"x = 1", "", "y = 2", "", "End."})},
        {"trailing spaces", "<pre>x = 1   \n  y = 2  </pre>", lines({"x = 1", "  y = 2"})},
        {"white space runs", "a <b>b</b> \t\n c", lines({"a b c"})},
    });
}

TEST(ReadableText, WrapsAtSeventyEightColumns) {
    // Two more than the 78 columns a line holds, so the word is broken after 78 characters.
    const QString word80 = QString(80, u'x');
    const QString pair = QString::fromUtf8("\U0001F30A"); // a wave, two UTF-16 units
    // 20 characters of scheme and host plus 100 of path make 120, longer than any line.
    const QString url = "https://example.org/" + QString(100, u'p');
    struct WrapCase {
        const char* name;
        QString raw;
        QString expected;
    };
    // Item: "1. " plus 15 words is 3 + 74 = 77 columns, and another " word" would reach 82, so the
    // last two words move down, indented three spaces under the text. Quote: "> " plus 74 is 76,
    // and the rest continues after a fresh "> ". Surrogate pair: 77 letters and two waves form one
    // word that is too long, and the break falls before the first wave, not inside its pair.
    // Reference: 70 letters plus " word [1]" is 79, so "word" moves down together with its
    // reference.
    const WrapCase cases[] = {
        {"long word broken", "See " + word80 + " now",
         "See\r\n" + QString(78, u'x') + "\r\nxx now"},
        {"surrogate pair kept whole", QString(77, u'a') + pair + pair,
         QString(77, u'a') + "\r\n" + pair + pair},
        {"item continuation under its text",
         "<ol><li>" + QString("word ").repeated(17) + "</li></ol>",
         "1. " + QString("word ").repeated(15).chopped(1) + "\r\n   " +
             QString("word ").repeated(2).chopped(1)},
        {"quote continuation", "<blockquote>" + QString("word ").repeated(17) + "</blockquote>",
         "> " + QString("word ").repeated(15).chopped(1) + "\r\n> " +
             QString("word ").repeated(2).chopped(1)},
        {"preformatted never broken", "<pre>" + word80 + " " + word80 + "</pre>",
         word80 + " " + word80},
        {"links list never broken", "<a href=\"" + url + "\">text</a>",
         "text [1]\r\n\r\nLinks:\r\n[1] " + url},
        {"reference stays with its word",
         QString(70, u'a') + " <a href=\"https://example.org/\">word</a>",
         QString(70, u'a') + "\r\nword [1]\r\n\r\nLinks:\r\n[1] https://example.org/"},
    };
    // The base is a null QString, since every address here is absolute.
    for (const WrapCase& c : cases)
        EXPECT_EQ(shown(renderReadableBody(c.raw, QString())), shown(c.expected)) << c.name;
}

TEST(ReadableText, NumbersOneReferencePerHttpAddress) {
    // With the base .../dir/page, "/a" resolves against the host and "b" against the directory,
    // giving .../dir/b. The absolute repeat of /a reuses [1], so B becomes [2]. Links whose text
    // is their own address, non-http schemes and links without text get no number. Whitespace
    // inside an href, including the line break and tab, is removed before resolving.
    expectBodies(
        {
            {"relative and repeated",
             "<a href=\"/a\">A</a> <a href=\"https://news.example.com/a\">again</a> "
             "<a href=\"b\">B</a>",
             lines({"A [1] again [1] B [2]", "", "Links:", "[1] https://news.example.com/a",
                    "[2] https://news.example.com/dir/b"})},
            {"text is the address",
             "<a href=\"https://news.example.com/x\">https://news.example.com/x</a>",
             lines({"https://news.example.com/x"})},
            {"not http",
             "<a href=\"mailto:desk@example.com\">mail</a> <a href=\"javascript:go()\">"
             "go</a> <a href=\"ftp://example.com/f\">file</a>",
             lines({"mail go file"})},
            {"no text",
             "<a href=\"https://news.example.com/pic.jpg\"><img src=\"p.jpg\" alt=\"\"></a>"
             "Caption",
             lines({"Caption"})},
            {"image with alt as the text",
             "<a href=\"https://news.example.com/big.jpg\"><img src=\"p.jpg\" alt=\"Pier\"></a>",
             lines({"[image: Pier] [1]", "", "Links:", "[1] https://news.example.com/big.jpg"})},
            {"address split over lines", "<a href=\" https://news.example.com/\n\tlong \">L</a>",
             lines({"L [1]", "", "Links:", "[1] https://news.example.com/long"})},
        },
        "https://news.example.com/dir/page");
    // Without a base a relative address is no address a caller could use.
    EXPECT_EQ(shown(readable("<a href=\"/a\">A</a>")), shown(lines({"A"})));
}

TEST(ReadableText, DecodesTheValueOnceThenParsesIt) {
    // Entities in the raw value are decoded once, and the result is then parsed as HTML. So
    // &lt;p&gt; makes paragraphs, while &amp;amp; survives the first step as &amp; and ends as
    // "&". CDATA content skips the first decoding and is only parsed, so &amp;lt; inside it ends
    // as &lt;. Plain text folds its line breaks into single spaces.
    expectBodies({
        {"escaped markup", "&lt;p&gt;One&lt;/p&gt;&lt;p&gt;Two&lt;/p&gt;",
         lines({"One", "", "Two"})},
        {"numeric references make markup", "&#60;i&#62;x&#x3C;/i&#x3e; y", lines({"x y"})},
        {"escaped entity", "Q&amp;amp;A &amp;lt;b&amp;gt;", lines({"Q&A <b>"})},
        {"CDATA as it stands", "<![CDATA[<p>a &amp;lt; b</p>]]>", lines({"a &lt; b"})},
        {"CDATA beside text", "&lt;b&gt;x&lt;/b&gt;<![CDATA[<p>&lt;y&gt;</p>]]>",
         lines({"x", "", "<y>"})},
        {"plain text", "First line\nsecond line\n\nthird", lines({"First line second line third"})},
        {"long text around references",
         "<p>The harbour board met on Tuesday &amp;amp; agreed the minutes&#8230; "
         "&copy;2024 Harbour Board&nbsp;of Trustees</p>",
         lines({"The harbour board met on Tuesday & agreed the minutes\u2026 \u00a92024 Harbour "
                "Board of",
                "Trustees"})},
        {"private use characters", "<p>icon \uf8f0\uf8e1\uf8f1 \uf8f0 here</p>",
         lines({"icon \uf8f0\uf8e1\uf8f1 \uf8f0 here"})},
        {"unknown reference left to the parser", "Caf&eacute; &nosuch; &#xZZ;",
         lines({"Caf\u00e9 &nosuch; &#xZZ;"})},
    });
}

TEST(ReadableText, DropsWhatIsNoText) {
    // The text ends inside a tag, after 5001 unclosed "<a " openings.
    const QByteArray openTag = "Before <a " + QByteArray("<a ").repeated(5000);
    // One list item start tag with 3000 attributes.
    const QByteArray manyAttributes =
        "<ul><li " + QByteArray("x=1 ").repeated(3000) + ">Kept</li></ul>";
    // An image whose alt is missing or blank leaves nothing. A non-blank alt is trimmed, its
    // whitespace is folded, and it becomes an [image: ...] mark. Control characters are dropped,
    // so an escape sequence leaves only its printable tail "[31m".
    expectBodies({
        {"image without alt", "A<img src=\"x.png\">B<img src=\"y.png\" alt=\"  \">C",
         lines({"ABC"})},
        {"image with alt", "A <img src=\"x.png\" alt=\" The\n pier \"> B",
         lines({"A [image: The pier] B"})},
        {"controls",
         "a\x01"
         "b\x1b[31mc\x7f",
         lines({"ab[31mc"})},
    });
    // A tag the text ends inside gives nothing, however long it runs; absurdly many attributes
    // reach the parser as the bare tag, and its element stays.
    EXPECT_EQ(shown(renderReadableBody(QString::fromLatin1(openTag), QString())), "Before");
    EXPECT_EQ(shown(renderReadableBody(QString::fromLatin1(manyAttributes), QString())), "- Kept");
}

// Before parsing, the renderer leaves out markup that changes nothing in the text and hands
// over stretches of text, plain links and images as stand-ins; the text must read as the
// parser reads the body as written.
TEST(ReadableText, ReadsAsTheParserReadsTheBody) {
    // A "<" decoded from &lt; must not join the following text into a tag once <em> or <i> is left
    // out. &no and tin; stay apart, as the parser sees them, instead of merging into ∉. In a link
    // with HREF=/c and href=/d, the first attribute wins. Links and images inside <pre> give plain
    // text and no number. Numbers are out of range. In query strings, &copy at the end of an
    // attribute decodes to ©, but before "=" it stays as written.
    expectBodies(
        {
            {"a < before left-out markup", "1 &lt;<em>b</em> 2", lines({"1 <b 2"})},
            {"a < and ? around left-out markup", "&lt;<i>?x</i>", lines({"<?x"})},
            {"an unfinished reference before left-out markup", "&amp;no<span>t</span>in; x",
             lines({"&notin; x"})},
            {"references to private use characters", "a &amp;#xF8F0; b &amp;#63729;c",
             lines({"a \uf8f0 b \uf8f1c"})},
            {"private use characters in raw text", "<xmp>x\uf8f0\uf8e1y</xmp>",
             lines({"x\uf8f0\uf8e1y"})},
            {"a template inside preformatted text", "<pre>a<template>b</template>c</pre>",
             lines({"ac"})},
            {"plain links and images",
             "<p>See <a href=\"https://example.org/a\">the log</a> and <img alt=\"a pier\" "
             "src=\"p.jpg\"> <a href=\"/b\">b</a><a>no address</a> <a HREF=/c href=/d>c</a></p>"
             "<pre><a href=\"https://example.org/a\">log</a> <img alt=\"x\"></pre>",
             lines({"See the log [1] and [image: a pier] b [2]no address c [3]", "", "log", "",
                    "Links:", "[1] https://example.org/a", "[2] https://example.org/b",
                    "[3] https://example.org/c"})},
            {"a link left open across a caption",
             "<table><a href=\"https://example.org/t\"><caption></a></table><a>x</a>",
             lines({"x"})},
            {"a link with a repeated attribute", "<a rel rel href=\"https://example.org/r\">x</a>",
             lines({"x"})},
            {"a link closed across many blocks",
             "<p><a href=\"https://example.org/t\"><div>a<div><div><div><div><div><div><dir>"
             "<div></a><a>s</a>",
             lines({"a [1]", "", "s", "", "Links:", "[1] https://example.org/t"})},
            {"noncharacters in a long stretch",
             "<p>a long stretch of text with \uffff inside it, and \ufdd0 too</p>",
             lines({"a long stretch of text with \ufffd inside it, and \ufffd too"})},
            {"a line feed right after a nested pre",
             "<pre>a<pre>\nlong enough line of code</pre>b<pre>\nx</pre></pre>",
             lines({"along enough line of codebx"})},
            {"links with queries",
             "<a href=\"https://example.org/?id=1&amp;page=2&amp;utm_source=feed\">the minutes</a> "
             "<a href=\"https://example.org/?a&amp;copy\">c</a> "
             "<a href=\"https://example.org/?a&amp;copy=1\">d</a>",
             lines({"the minutes [1] c [2] d [3]", "",
                    "Links:", "[1] https://example.org/?id=1&page=2&utm_source=feed",
                    "[2] https://example.org/?a\u00a9", "[3] https://example.org/?a&copy=1"})},
        },
        "https://example.org/x/y");
    // Half a surrogate pair reaches the parser as "?", after a "<" too.
    const QString lone = QStringLiteral("<p>a long stretch of text with ") + QChar(0xD800) +
                         QStringLiteral(" in it</p>");
    EXPECT_EQ(shown(renderReadableBody(lone, QString())), "a long stretch of text with ? in it");
    // The lone surrogate becomes "?" right after "<". The parser reads "<?" as the start of a
    // bogus comment running to the next ">", so "x>" disappears and only " after" follows.
    const QString bogusComment =
        QStringLiteral("some text<") + QChar(0xD800) + QStringLiteral("x> after");
    EXPECT_EQ(shown(renderReadableBody(bogusComment, QString())), "some text after");
}

// References the renderer reads itself, and those it leaves to the parser, give the same text.
TEST(ReadableText, ReferencesReadAsTheParserReadsThem) {
    // &#128; gives €, because numeric references from 0x80 to 0x9F map through windows-1252.
    // &copy, &amp and &#38 decode without their ";", and &ampx gives &x. A hex reference beyond
    // any code point gives U+FFFD, and zero padding still gives "A". Spaces and nbsp by reference
    // fold into single spaces. &#13; in <pre> ends a line. CDATA inside svg keeps &gt;&#65; as
    // written. In an href, &amp;amp;hellip; decodes twice, to the literal &hellip;.
    expectBodies({
        {"escaped references",
         "<p>Caf&amp;eacute; &amp;ndash; it&amp;#8217;s &amp;amp; &amp;#x1F600; &amp;#128; "
         "&amp;nosuch; &amp;notin; <em>x</em>&amp;hellip;</p>",
         lines({"Caf\u00e9 \u2013 it\u2019s & \U0001F600 \u20ac &nosuch; \u2209 x\u2026"})},
        {"references without their ;", "&amp;copy 2024 &amp;amp &amp;#38 &amp;ampx",
         lines({"\u00a9 2024 & & &x"})},
        {"spaces by reference", "a&amp;#32;&amp;#9;b&amp;nbsp;c", lines({"a b c"})},
        {"a carriage return by reference in preformatted text",
         "<pre>the first line of code;&#13;the second line of code</pre>",
         lines({"the first line of code;", "the second line of code"})},
        {"references in a CDATA section of svg", "<![CDATA[<pre><svg><![CDATA[>&gt;&#65;",
         lines({">&gt;&#65;"})},
        {"the end of a CDATA section of svg",
         "<table><td><svg><![CDATA[<![CDATA[]]>>]]>long enough text></td>/", lines({"/"})},
        {"references longer than any",
         "<p>a &amp;#x1F38333333333333333333333333333333333333333333333333333339; b "
         "&amp;#00000000000000000000000000000000000000000000000000000065; c</p>",
         lines({"a \ufffd b A c"})},
        {"references in an address",
         "<p><a href=\"https://example.org/?a=1&amp;amp;b=2&amp;ndash;x&amp;#38;c\">q</a> "
         "<a href=\"https://example.org/?d&amp;amp;e=&amp;amp;hellip;\">r</a></p>",
         lines({"q [1] r [2]", "", "Links:", "[1] https://example.org/?a=1&b=2\u2013x&c",
                "[2] https://example.org/?d&e=&hellip;"})},
    });
}

// Spaces between blocks reach the parser only where they may change the text.
TEST(ReadableText, SpacesBetweenBlocks) {
    // Whitespace between blocks is dropped. The space after the line feed that opens a <pre> stays
    // as the code's indentation. Stray text in a table is moved out before it: in the second case
    // the space before the table stays, giving "1 p". In the last case O and t join with no space,
    // because the line break between them becomes no text.
    expectBodies({
        {"blocks", "<p>a</p>\n<pre>\n code</pre>\n<div>b</div> <center>c</center>",
         lines({"a", "", " code", "", "b", "", "c"})},
        {"text that moves out of a table", "1&lt;/&gt; &lt;table&gt;p", lines({"1 p"})},
        {"a table inside a table", "<table><table></table><pre>;</table><l>\n<h2>&amp;amp;",
         lines({";", "&"})},
        {"spaces and a word apart in a table", "<!--><table>O<tr>\n<y>t", lines({"Ot"})},
    });
}

// Nested lists of the depth that hostile feeds send: everything beyond 512 open elements is
// cut off before parsing, yet the text stays.
TEST(ReadableText, DeepNestingKeepsTheText) {
    // 1000 nested quotes, well past the 512 open elements kept before parsing.
    QString raw;
    for (int i = 0; i < 1000; ++i)
        raw += "<blockquote>";
    raw += "deep";
    for (int i = 0; i < 1000; ++i)
        raw += "</blockquote>";
    raw += "<p>after</p>";
    // The quote marks stop at 38 columns of indentation.
    EXPECT_EQ(shown(renderReadableBody(raw, QString())),
              shown(QString("> ").repeated(19) + "deep\r\n\r\nafter"));

    // 100000 unclosed list items, 200000 open elements. Only the end of the body is checked, and
    // the last 200 characters are printed on failure.
    QString lists;
    for (int i = 0; i < 100000; ++i)
        lists += "<ul><li>";
    lists += "bottom";
    const QString body = renderReadableBody(lists, QString());
    EXPECT_TRUE(body.endsWith(u"- bottom")) << shown(body.right(200));
}

// A long body is parsed in pieces; the text and the link numbers run on across them.
TEST(ReadableText, LongBodiesReadAsOne) {
    QString paragraphs;
    QStringList expected;
    // /r becomes [1] in the first paragraph. /r1 comes from odd n, first at n = 1, so it is [2].
    // /r0 first appears at n = 2 and is [3]. The numbering must carry on across the pieces the
    // body is parsed in, instead of restarting.
    for (int n = 1; n <= 8000; ++n) {
        paragraphs += QStringLiteral("<p>Report %1 of the harbour board: <a href=\"/r\">minutes"
                                     "</a>, <a href=\"/r%2\">notes</a>.</p>\n")
                          .arg(n)
                          .arg(n % 2);
        expected += QStringLiteral("Report %1 of the harbour board: minutes [1], notes [%2].")
                        .arg(n)
                        .arg(n % 2 == 1 ? 2 : 3);
    }
    EXPECT_EQ(renderReadableBody(paragraphs, QStringLiteral("https://example.org/")),
              expected.join(QStringLiteral("\r\n\r\n")) + QStringLiteral("\r\n\r\n") +
                  lines({"Links:", "[1] https://example.org/r", "[2] https://example.org/r1",
                         "[3] https://example.org/r0"}));

    // "alpha beta " is 11 characters, 440000 over all repetitions. Wrapping replaces spaces with
    // CR LF, so turning the breaks back into spaces compares only the words and their order. The
    // trailing space is chopped because the body ends without it.
    const QString words = QStringLiteral("<i>alpha</i> beta ").repeated(40000);
    QString body = renderReadableBody(words, QString());
    body.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    EXPECT_EQ(body, QStringLiteral("alpha beta ").repeated(40000).chopped(1));
}

// Markup shapes whose depth a naive count of start and end tags gets wrong, because the parser
// keeps elements open that the end tags seem to close (or reopens them).
TEST(ReadableNesting, BoundsTheParsersRealTree) {
    struct Shape {
        const char* name;
        const char* unit;
    };
    const Shape shapes[] = {
        {"plain nesting", "<div>"},
        {"self-closing is ignored", "<div/>"},
        {"formatting around a block", "<b><div></b>"},
        {"formatting reopened", "<p><b id=x></p>"},
        {"span around a block", "<span><div></span>"},
        {"form end tag", "<form><div></form>"},
        {"item end tag outside its list", "<li><ul></li>"},
        {"nested tables", "<table><tr><td>"},
        {"heading in formatting", "<h1><i>"},
        {"list items in lists", "<ul><li>x"},
        {"end tag beyond a cell", "<div><table><tr><td></div>"},
        {"foreign title", "<svg><title><div></title>"},
        {"comment ends", "<!-- x --!><div>"},
        {"empty comments", "<!--><div><!---><div>"},
        {"row tags outside a table", "<x><tr><td>"},
        {"table tags inside svg", "<table><tr><td><svg><p><x><tr><td>"},
    };
    // The parsed tree may go deeper than kMaxOpenElements itself, up to twice it plus eight
    // levels.
    const int bound = 2 * kMaxOpenElements + 8;
    for (const Shape& shape : shapes) {
        // 2000 repetitions of each shape run far past the limit. limitNesting edits html in place,
        // and the closing "text" must still be there afterwards.
        QString html = QString::fromUtf8(shape.unit).repeated(2000) + "text";
        limitNesting(html);
        EXPECT_LE(parsedTreeDepth(html), bound) << shape.name;
        EXPECT_TRUE(html.endsWith(u"text")) << shape.name;
    }
}

TEST(ReadableNesting, LeavesOrdinaryMarkupAlone) {
    const char* documents[] = {
        "<ul><li>a<li>b</ul><p>x<p>y<table><tr><td>1<td>2<tr><td>3</table>",
        "<script>if (a < b) document.write('<div><div>')</script><div>x</div>",
        "<p><b>bold <i>both</b> italic</i></p><!-- <div> --><a href='x>y'>z</a>",
    };
    for (const char* document : documents) {
        QString html = QString::fromUtf8(document);
        QString limited = html;
        // At a limit of 8 these documents come back unchanged. Implied end tags, script content,
        // comments and a ">" inside a quoted attribute open no elements, even where a plain count
        // of tags would see more.
        limitNesting(limited, 8);
        EXPECT_EQ(limited.toStdString(), html.toStdString());
    }
}

struct TitleCase {
    const char* name;
    QString body;
    QString expected;
};

TEST(ReadableText, MakesATitleFromTheFirstLine) {
    // 12 × "abcd " is 60 characters, chopped to 59, plus "x" makes 60.
    const QString sixty = QString("abcd ").repeated(12).chopped(1) + "x"; // 60 characters
    // A first line of up to 60 characters is kept whole. A longer one is cut at the last space
    // within the first 57 characters and gets "...", or cut at 57 characters if there is no space.
    // For 50 a's, the space at index 57 falls outside, so the cut is at 50. Standalone [n] and
    // [image: ...] marks are removed, while brackets attached to a word stay. A first line made
    // only of marks gives way to the next line, and an empty body gives an empty title.
    const TitleCase cases[] = {
        {"short", "Low tide today\r\nsecond line", "Low tide today"},
        {"exactly 60", sixty + "\r\nmore", sixty},
        {"cut at the last space within 57",
         QString("The harbour board met on Tuesday to plan the summer season. Read the full"),
         "The harbour board met on Tuesday to plan the summer..."},
        {"no space", QString(70, u'w'), QString(57, u'w') + "..."},
        {"space just past 57", QString(50, u'a') + " bbbbbb cccccccc", QString(50, u'a') + "..."},
        {"references and image marks", "[image: Logo] Low tide [1] at the pier [12] today [2]",
         "Low tide at the pier today"},
        {"brackets inside a word", "Use values[0] and [image: x]t[1] [2]",
         "Use values[0] and t[1]"},
        {"only marks on the first line", "[image: Logo] [1]\r\nTide times\r\n\r\nLinks:\r\n[1] x",
         "Tide times"},
        {"nothing", "", ""},
    };
    for (const TitleCase& c : cases)
        EXPECT_EQ(titleFromReadableBody(c.body).toStdString(), c.expected.toStdString()) << c.name;
}

} // namespace
} // namespace zeft
