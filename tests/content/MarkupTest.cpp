#include "content/Markup.h"

#include <random>

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "common/TextUtils.h"
#include "content/Entities.h"
#include "content/TagText.h"

namespace zeft {
namespace {

// The model's own reading of a tag's name: its first word, compared without regard to case.
bool tagNameIs(QStringView tagText, QLatin1StringView name) {
    if (tagText.size() < name.size() ||
        (tagText.size() > name.size() && tagText.at(name.size()) != u' '))
        return false;
    const QStringView word = tagText.left(name.size());
    return !word.contains(u' ') && word.compare(name, Qt::CaseInsensitive) == 0;
}
using namespace Qt::StringLiterals;

struct Case {
    const char* name;
    QString input;
    QString expected;
};

TEST(ParseHTML, FlattensBreaksRemovesTagsAndDecodes) {
    const Case cases[] = {
        {"empty", "", ""},
        {"break ends the line, space after it goes", "first<br> second", "first\r\nsecond"},
        {"space before a break stays", "first <br>second", "first \r\nsecond"},
        {"break spellings", "a<BR>b<br/>c<br />d<Br >e", "a\r\nb\r\nc\r\nd\r\ne"},
        {"paragraphs", "<p class=\"lead\">one</p><P>two</p>",
         "\r\n\r\none\r\n\r\n\r\n\r\ntwo\r\n\r\n"},
        {"own line breaks become spaces", "line one\r\nline\ntwo\rthree",
         "line one line two three"},
        {"runs of spaces", "a    b \r\n\r\n c", "a b c"},
        {"other tags go", "a <b>bold</b> and <a href=\"x\">link</a>", "a bold and link"},
        {"empty tag", "a<>b", "ab"},
        {"unterminated tag", "Text <word", "Text "},
        {"less-than at the end", "Text <", "Text "},
        {"comment is a tag to its first >", "a<!-- x -->b", "ab"},
        {"entities after markup", "x &lt;b&gt;y&lt;/b&gt;", "x <b>y</b>"},
        {"decoded spaces are not collapsed", "a&nbsp; &nbsp;b&#32; c", u"a\u00A0 \u00A0b  c"_s},
        {"cdata of plain text", "<![CDATA[Plain description]]>", "Plain description"},
        {"cdata with markup", "<![CDATA[<p>Hi &amp; bye</p>]]>", "\r\n\r\nHi & bye\r\n\r\n"},
        {"greater-than inside cdata", "<![CDATA[a > b]]> c", "a > b c"},
        {"two cdata sections", "<![CDATA[one]]> and <![CDATA[two]]>", "one and two"},
        {"split end marker", "<![CDATA[a]]]]><![CDATA[>b]]>", "a]]>b"},
        {"cdata without end", "<![CDATA[open <i>end</i>", "open end"},
        {"stray end marker stays", "a]]>b", "a]]>b"},
        // Paragraph tags give more text than they take, other tags less, in any order.
        {"paragraphs back to back", "<p><P><p>a<br>b</p>",
         "\r\n\r\n\r\n\r\n\r\n\r\na\r\nb\r\n\r\n"},
        {"paragraphs after shorter text", "<b>x</b><br/><p>y<p>", "x\r\n\r\n\r\ny\r\n\r\n"},
        {"runs of unclosed tags", "a <b <i <u", "a "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHTML(c.input), c.expected) << c.name;
}

// Every line break, whatever its form and wherever it falls against the blocks the search reads
// at a time, is one space.
TEST(FlattenLineBreaks, EveryBreakIsOneSpace) {
    const QStringList pieces{"a", "bcdefgh", "\r\n", "\r", "\n", "\n\r", " ", "ijklmnopq"};
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i)
            text += pieces.at(qsizetype(random() % pieces.size()));
        QString model = text;
        model.replace("\r\n", "\x01").replace('\r', ' ').replace('\n', ' ').replace('\x01', ' ');
        ASSERT_EQ(flattenLineBreaks(text), model) << text.toStdString();
    }
}

TEST(StripHTML, KeepsLinesAndEntities) {
    const Case cases[] = {
        {"empty", "", ""},
        {"break without space is not a break", "a<br/>b", "ab"},
        {"break with space", "a<br />b<BR>c", "a\r\nb\r\nc"},
        {"table cells one per line", "<td>1</td><TD class=x>2</td>", "\r\n1\r\n\r\n2\r\n"},
        {"paragraph gives one break", "<P>para</P>", "\r\npara\r\n"},
        {"own line breaks kept", "a\r\nb\nc\rd", "a\r\nb\nc\rd"},
        {"spaces kept", "a  <i>b</i>  c", "a  b  c"},
        {"entities kept", "&amp; &lt;", "&amp; &lt;"},
        {"end marker removed", "x]]>y", "xy"},
        {"cdata with markup", "<![CDATA[<b>x</b> y > z]]>", "x y > z"},
        {"unterminated tag", "Text <word", "Text "},
        {"end markers split by a tag", "a]]<b>>c]]]]>>", "ac]]>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripHTML(c.input), c.expected) << c.name;
}

// Lists, headings and divisions put their items on lines of their own. A block tag only ends a
// line that holds text, and never after the value's last text.
TEST(ParseHTML, BlockTagsEndLinesThatHoldText) {
    const Case cases[] = {
        {"list items", "<ul><li>One</li><li>Two</li></ul>", "One\r\nTwo"},
        {"news digest", u"<li>speech at UN</li><li>\u2018Barbarians\u2019</li>"_s,
         u"speech at UN\r\n\u2018Barbarians\u2019"_s},
        {"headings and divisions", "<h2>Bucha</h2><div>satellite images</div><DIV>x</DIV>",
         "Bucha\r\nsatellite images\r\nx"},
        {"xhtml title", "<div xmlns=\"http://www.w3.org/1999/xhtml\">Harbour <b>news</b></div>",
         "Harbour news"},
        {"every block name",
         "a<ol>b<dl>c<dt>d<dd>e<h1>f<h3>g<h6>h<blockquote>i<pre>j<table>k<tr>l<hr>m<section>n"
         "<article>o<header>p<footer>q<figure>r<figcaption>s<address>t</address>u",
         "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl\r\nm\r\nn\r\no"
         "\r\np\r\nq\r\nr\r\ns\r\nt\r\nu"},
        {"names that only look alike", "a<lip>b<divx>c<h7>d<td>e<tbody>f", "abcdef"},
        {"nested blocks make no empty line", "x<div><div><ul><li>y</li></ul></div></div>z",
         "x\r\ny\r\nz"},
        {"after a paragraph the line is empty", "<p>one</p><div>two</div>",
         "\r\n\r\none\r\n\r\ntwo"},
        {"empty line the author wrote", "text<div><br/></div><div>more", "text\r\n\r\nmore"},
        {"space before the tag stays", "one <li>two", "one \r\ntwo"},
        {"space after the break goes", "one</li> <li> two", "one\r\ntwo"},
        {"no break after the last text", "<ul><li>last</li></ul> ", "last "},
        {"a final line break is text after the block", "item</li></ul><br>", "item\r\n\r\n"},
        {"a final paragraph too", "item</li></ul><p>", "item\r\n\r\n\r\n"},
        {"entity is text", "&nbsp;<div>x", u"\u00A0\r\nx"_s},
        {"decoded space is text too", "&#32;<div>x", " \r\nx"},
        {"hr spellings", "a<hr/>b<hr />c<HR>d", "a\r\nb\r\nc\r\nd"},
        {"unclosed block tag at the end", "a<div", "a"},
        {"after a shorter break", "<br>b  <div>x", "\r\nb \r\nx"},
        {"blocks inside cdata", "<![CDATA[<ol><li>1</li><li>2</li></ol>]]>", "1\r\n2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHTML(c.input), c.expected) << c.name;
}

TEST(StripHTML, BlockTagsEndLinesThatHoldText) {
    const Case cases[] = {
        {"list items", "<ul><li>One</li><li>Two</li></ul>", "One\r\nTwo"},
        {"line already ended", "line\r\n<div>x</div>", "line\r\nx"},
        {"lone line feed ends a line", "line\n<div>x", "line\nx"},
        {"spaces kept", "a  <div>  b", "a  \r\n  b"},
        {"hr with a slash is no hr here", "a<hr/>b<hr />c", "ab\r\nc"},
        {"table rows and cells", "<table><tr><td>1</td></tr><tr><td>2</td></tr></table>",
         "\r\n1\r\n\r\n2\r\n"},
        {"no break after the last text", "x</li></ul>  ", "x  "},
        {"after a shorter break", "<td>b  <h2>x", "\r\nb  \r\nx"},
        {"a line end is text after the block", "x</li>\r\n", "x\r\n\r\n"},
        {"a tab is text", "x<div>\t", "x\r\n\t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripHTML(c.input), c.expected) << c.name;
}

// The markup passes rewrite the text where it lies, moving it back when breaks outgrow their tags.
// Random texts of tags and words must give what a plain model of the rules gives: tags from "<"
// to ">", break tags their breaks, and a block tag one break when text stands on the line and
// any character but a space follows it.
TEST(MarkupPasses, BlockRuleMatchesAPlainModel) {
    auto model = [](const QString& text, bool firstPass) {
        struct Piece {
            QString gap;
            QString breakText;
            bool block = false;
        };
        std::vector<Piece> pieces;
        qsizetype from = 0;
        while (from < text.size()) {
            const qsizetype open = text.indexOf(u'<', from);
            if (open < 0)
                break;
            qsizetype close = text.indexOf(u'>', open + 1);
            if (close < 0)
                close = std::max(open, text.size() - 1);
            QStringView tag =
                QStringView(text).mid(open + 1, std::max<qsizetype>(close - open - 1, 0));
            Piece piece;
            piece.gap = text.mid(from, open - from);
            if (firstPass && tag.endsWith(u'/'))
                tag.chop(1);
            const QStringView name = tag.startsWith(u'/') ? tag.mid(1) : tag;
            const QStringList breaks =
                firstPass ? QStringList{"br"} : QStringList{"br", "p", "/p", "td", "/td"};
            for (const QString& b : breaks)
                if (tagNameIs(tag, QLatin1StringView(b.toLatin1())))
                    piece.breakText = "\r\n";
            if (firstPass &&
                (tagNameIs(tag, QLatin1StringView("p")) || tagNameIs(tag, QLatin1StringView("/p"))))
                piece.breakText = "\r\n\r\n";
            for (const char* b : {"li", "ul", "div", "h2", "hr"})
                piece.block = piece.block || tagNameIs(name, QLatin1StringView(b));
            pieces.push_back(piece);
            from = close + 1;
        }
        pieces.push_back(Piece{text.mid(from), {}, false});
        QString out;
        for (size_t i = 0; i < pieces.size(); ++i) {
            out += pieces[i].gap;
            out += pieces[i].breakText;
            if (!pieces[i].block)
                continue;
            const QString line =
                out.mid(std::max(out.lastIndexOf(u'\r'), out.lastIndexOf(u'\n')) + 1);
            bool follows = false;
            for (size_t j = i + 1; j < pieces.size(); ++j)
                follows = follows || !trimSpaces(pieces[j].gap).isEmpty() ||
                          !pieces[j].breakText.isEmpty();
            if (!trimSpaces(line).isEmpty() && follows)
                out += "\r\n";
        }
        if (!firstPass)
            return out;
        QString collapsed;
        for (const QChar c : out) {
            if (c == u' ' && (collapsed.endsWith(u' ') || collapsed.endsWith(u"\r\n")))
                continue;
            collapsed += c;
        }
        return collapsed;
    };
    const QStringList pieces = {"<p>",    "<li>", "</li>", "<br>",  "<br/>",     "a",
                                "bc",     " ",    "  ",    "<div",  ">",         "<hr/>",
                                "<hr />", "<td>", "<i>",   "</UL>", "<h2 id=x>", "<"};
    std::mt19937 random(20261213);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = 1 + int(random() % 10);
        for (int i = 0; i < count; ++i)
            text += pieces[int(random() % pieces.size())];
        ASSERT_EQ(ParseHTML(text), model(text, true)) << text.toStdString();
        ASSERT_EQ(StripHTML(text), model(text, false)) << text.toStdString();
    }
}

// What the second pass does with a cell depends on whether its raw value held markup of its own.
// Then the first pass took all of it away, and the "<", ">" and "]" left came from references:
// text the author meant to be read ("the <title> tag"), as is everything after it.
TEST(CleanCell, ReferencesInAValueWithMarkupStayText) {
    struct CellCase {
        const char* name;
        QString raw;
        QString expected;
    };
    const CellCase cases[] = {
        {"cdata title", "<![CDATA[Use &lt;b&gt; tags]]>", "Use <b> tags"},
        {"code sample", "<p>Put it in the &lt;title&gt; element.</p><p>Then save.</p>",
         "\r\n\r\nPut it in the <title> element.\r\n\r\n\r\n\r\nThen save.\r\n\r\n"},
        {"escaped amp", "<b>&amp;lt;br&amp;gt;</b> and &#60;p&#62;", "<br> and <p>"},
        {"cdata markers made of references", "<code>&lt;![CDATA[x]]&gt;</code> <![CDATA[y]]>",
         "<![CDATA[x]]> y"},
        {"markers the feed wrote go", "<b>a</b>]]> b <![CDATA[c]]]]><![CDATA[>d]]>", "a b cd"},
        {"written and referenced markers", "<i>x</i> ]]&gt; y ]]>z", "x ]]> y z"},
        {"unknown names stay", "<i>&lt;&nosuch;&gt;</i>", "<&nosuch;>"},
        // A value without markup of its own is HTML escaped with entities: its tags go.
        {"escaped html", "&lt;p&gt;Hello&lt;/p&gt;", "\r\nHello\r\n"},
        {"escaped list", "&lt;ul&gt;&lt;li&gt;a&lt;/li&gt;&lt;li&gt;b&lt;/li&gt;&lt;/ul&gt;",
         "a\r\nb"},
    };
    for (const CellCase& c : cases) {
        const bool ownMarkup = c.raw.contains(u'<');
        QList<qsizetype> written;
        QString cell = ParseHTML(c.raw, &written);
        EXPECT_EQ(cell, ParseHTML(c.raw)) << c.name;
        cleanCellFrom(cell, 0, ownMarkup, &written);
        EXPECT_EQ(cell, c.expected) << c.name;
    }
}

// Which "]]>" the feed wrote is told by number among all of them, so that removing spaces at the
// ends of the value keeps it right; without that knowledge a "]]>" that closes a "<![CDATA[" made
// of references is taken for text.
TEST(CleanCell, WrittenCdataEndsByNumber) {
    QList<qsizetype> written;
    EXPECT_EQ(ParseHTML(u"<b>]]&gt;</b>]]>&#93;]]>]]&gt;", &written), "]]>]]>]]]>]]>");
    EXPECT_EQ(written, (QList<qsizetype>{1, 2}));
    EXPECT_EQ(ParseHTML(u"<i>&amp;&amp;</i>]]>&hellip;&#8230;]]&gt;]]>&lt;x", &written),
              u"&&]]>\u2026\u2026]]>]]><x"_s);
    EXPECT_EQ(written, (QList<qsizetype>{0, 2}));
    EXPECT_EQ(ParseHTML(u"<b>no markers</b>", &written), "no markers");
    EXPECT_TRUE(written.isEmpty());

    QString text = QStringLiteral("Title: <![CDATA[a]]> b ]]> c");
    cleanCellFrom(text, 7, true);
    EXPECT_EQ(text, "Title: <![CDATA[a]]> b  c");
}

// A description whose HTML was escaped with entities arrives in the table with real tags; the
// rebuild's second pass turns it into message text.
TEST(StripHTML, SecondPassOverAnEscapedDescription) {
    const QString cell = ParseHTML("&lt;p&gt;Fish &amp;amp; chips&lt;br/&gt;today&lt;/p&gt;");
    EXPECT_EQ(cell, "<p>Fish &amp; chips<br/>today</p>");
    EXPECT_EQ(ConvertHTMLChars(StripHTML(cell)), "\r\nFish & chipstoday\r\n");
}

} // namespace
} // namespace zeft
