#include "content/Markup.h"

#include "content/Entities.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace zeft {
namespace {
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

// A description whose HTML was escaped with entities arrives in the table with real tags; the
// rebuild's second pass turns it into message text.
TEST(StripHTML, SecondPassOverAnEscapedDescription) {
    const QString cell = ParseHTML("&lt;p&gt;Fish &amp;amp; chips&lt;br/&gt;today&lt;/p&gt;");
    EXPECT_EQ(cell, "<p>Fish &amp; chips<br/>today</p>");
    EXPECT_EQ(ConvertHTMLChars(StripHTML(cell)), "\r\nFish & chipstoday\r\n");
}

} // namespace
} // namespace zeft
