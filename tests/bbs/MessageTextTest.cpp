#include "bbs/MessageText.h"

#include <gtest/gtest.h>

#include "common/RunState.h"
#include "common/TextUtils.h"
#include "content/Entities.h"
#include "content/Markup.h"
#include "content/QStringPrinter.h"
#include "content/Rss.h"
#include "content/TextShaping.h"

namespace zeft {
namespace {
using namespace Qt::StringLiterals;

ItemTable oneItemTable(const QString& feedTitle, const QString& feedLink) {
    ItemTable table;
    table.reshape(1);
    table.setCell(0, kTitle, feedTitle);
    table.setCell(0, kLink, feedLink);
    table.setCell(1, kTitle, QStringLiteral("Item"));
    return table;
}

// The line of `message` that starts with `label`, without its CR LF.
QString lineOf(const QString& message, QStringView label) {
    const qsizetype at = message.indexOf(label);
    if (at < 0)
        return QStringLiteral("(no line)");
    const qsizetype end = message.indexOf(u"\r\n", at);
    return message.mid(at + label.size(), end - at - label.size());
}

// Every message repeats the feed's title and link, so a huge one is cut to its first 1,000
// UTF-16 units, after markup and entities are gone and never inside a surrogate pair.
TEST(BuildMessageText, FeedLinesHoldTheFirstThousandUnits) {
    const QString face = u"\U0001F600"_s;
    struct Case {
        const char* name;
        QString cell;
        QString expected;
    };
    const Case cases[] = {
        {"short", "Harbour News", "Harbour News"},
        {"exactly 1000", QString(1000, 'a'), QString(1000, 'a')},
        {"1001", QString(1001, 'a'), QString(1000, 'a')},
        {"a pair across the cut stays whole outside", QString(999, 'a') + face + "b",
         QString(999, 'a')},
        {"a pair ending at the cut stays", QString(998, 'a') + face + "b",
         QString(998, 'a') + face},
        {"cut after cleaning", "  <b>" + QString(1200, 'x') + "</b>", QString(1000, 'x')},
        {"entities count decoded", QStringLiteral("&amp;").repeated(1500), QString(1000, '&')},
    };
    for (const Case& c : cases) {
        const QString message = buildMessageText(oneItemTable(c.cell, c.cell), 1);
        EXPECT_EQ(lineOf(message, u"Feed: "), c.expected) << c.name;
        EXPECT_EQ(lineOf(message, u"Feed Link: "), c.expected) << c.name;
    }
}

// The message is built in one string, each part cleaned and wrapped where it lies; it must be
// the text that cleaning and wrapping each part on its own gives.
TEST(BuildMessageText, SameAsEachPartCleanedAndWrappedAlone) {
    const QString longWords = QStringLiteral("harbour-wall ").repeated(20);
    struct Case {
        const char* name;
        QString title;
        QString date;
        QString link;
        QString description;
    };
    const Case cases[] = {
        {"empty", "", "", "", ""},
        {"plain", "Pier opens", "Tue, 05 Mar 2024", "https://pier.example/1", "It opened."},
        {"long title and paragraphs", longWords, "", "", "<p>" + longWords + "</p><p>x</p>"},
        {"line breaks of every kind", "a\rb", " d ", " l ",
         "\r\n  \r\n first\rsecond\nthird\r\n" + longWords + "\r\n  \r\n"},
        {"entities that decode to breaks and markers", "&lt;b&gt;T", "", "&amp;",
         "x&#13;&#10;y]]<br>>z&#x1F600;" + longWords + "&#160; "},
        {"cdata and unclosed markup", "<![CDATA[T]]>", "", "",
         "<![CDATA[<td>one</td>" + longWords + "<i"},
        {"only spaces", "   ", "   ", "   ", "      "},
    };
    for (const Case& c : cases) {
        ItemTable table = oneItemTable(QStringLiteral("Feed &amp; more"), "https://feed.example/");
        table.setCell(1, kTitle, c.title);
        table.setCell(1, kDate, c.date);
        table.setCell(1, kLink, c.link);
        table.setCell(1, kDescription, c.description);
        auto cleaned = [](const QString& cell) {
            return trimSpaces(ConvertHTMLChars(StripHTML(cell)));
        };
        QString expected = "Feed: Feed & more\r\nFeed Link: https://feed.example/\r\n---\r\n\r\n" +
                           WordWrap("Title: " + cleaned(c.title), 78, false) + "\r\n\r\n";
        if (!trimSpaces(c.date).isEmpty())
            expected += "Date: " + cleaned(c.date) + "\r\n";
        if (!trimSpaces(c.link).isEmpty())
            expected += "Link: " + cleaned(c.link) + "\r\n";
        expected +=
            "\r\n" +
            WordWrap(trimSpaces(TrimNewlines(ConvertHTMLChars(StripHTML(c.description)), true)), 78,
                     false) +
            "\r\n\r\n---\r\nZEFT v" + runState().appVersion + "\r\n";
        EXPECT_EQ(buildMessageText(table, 1), expected) << c.name;
        EXPECT_EQ(cleanedCell(table, 1, kTitle), cleaned(c.title)) << c.name;
    }
}

// A table filled the way the feed scan fills it: each raw value through the first pass, with a
// note of whether it held markup of its own.
ItemTable tableFromRawValues(const QString& feedTitle, const QString& title,
                             const QString& description) {
    ItemTable table;
    table.reshape(1);
    auto set = [&](int row, ItemField field, const QString& raw) {
        table.setCell(row, field, trimSpaces(ParseHTML(raw)), raw.contains(u'<'));
    };
    set(0, kTitle, feedTitle);
    set(1, kTitle, title);
    set(1, kDescription, description);
    return table;
}

// Whole messages from a blog that writes HTML in CDATA: list items and headings on lines of their
// own, no break after the last item, code that the author escaped shown as written, and an
// emoji that reaches the wrap column moved to the next line whole.
TEST(BuildMessageText, BlogPostWithListsCodeAndEmoji) {
    const QString signature = "\r\n\r\n---\r\nZEFT v" + runState().appVersion + "\r\n";
    struct Case {
        const char* name;
        QString feedTitle;
        QString title;
        QString description;
        QString expected;
    };
    const Case cases[] = {
        {"lists and code", "<![CDATA[Use &lt;b&gt; tags]]>",
         "<![CDATA[Why every page needs a &lt;title&gt;]]>",
         "<![CDATA[<h2>What it does</h2>\n<p>Put the &lt;title&gt; in &lt;head&gt;.</p>\n"
         "<ul>\n<li>one per page</li>\n<li>short&hellip;</li>\n</ul>\n]]>",
         "Feed: Use <b> tags\r\n---\r\n\r\nTitle: Why every page needs a <title>\r\n\r\n"
         "\r\nWhat it does\r\n\r\n\r\nPut the <title> in <head>.\r\n\r\none per page\r\n"
         u"short\u2026"_s},
        {"escaped html loses its tags", "Quay Notes", "Moved",
         "&lt;h2&gt;Moved&lt;/h2&gt;&lt;ul&gt;&lt;li&gt;old posts&lt;/li&gt;&lt;li&gt;old "
         "comments&lt;/li&gt;&lt;/ul&gt;",
         "Feed: Quay Notes\r\n---\r\n\r\nTitle: Moved\r\n\r\n\r\nMoved\r\nold "
         "posts\r\nold comments"},
        {"emoji at the wrap column", "Quay Notes", "Wrap",
         "<div>" + QString(77, 'x') + u"\U0001F600 end</div>"_s,
         "Feed: Quay Notes\r\n---\r\n\r\nTitle: Wrap\r\n\r\n\r\n" + QString(77, 'x') +
             u"\r\n\U0001F600 end"_s},
    };
    for (const Case& c : cases) {
        const ItemTable table = tableFromRawValues(c.feedTitle, c.title, c.description);
        EXPECT_EQ(buildMessageText(table, 1), c.expected + signature) << c.name;
    }
}

TEST(BuildMessageText, OnlyTheCdataEndsTheFeedWroteAreRemoved) {
    struct Case {
        const char* name;
        QString description;
        QString body;
    };
    const Case cases[] = {
        {"an end marker written through references is text", "<p>Index a[b[0]]&gt; c</p>",
         "Index a[b[0]]> c"},
        {"a stray end marker the feed wrote goes", "<p>Kept</p> tail]]>", "Kept\r\n\r\ntail"},
        {"a CDATA section closed twice over", "<![CDATA[<p>Code: x[y[1]]]]><![CDATA[&gt; z</p>]]>",
         "Code: x[y[1]]> z"},
    };
    for (const Case& c : cases) {
        const QString feed =
            "<rss><channel><title>T</title><item><title>Item</title><description>" + c.description +
            "</description></item></channel></rss>";
        ItemTable table;
        ParseRSS(feed, table, 1);
        const QString text = buildMessageText(table, 1);
        const QString head = QStringLiteral("Title: Item\r\n\r\n\r\n");
        const qsizetype at = text.indexOf(head) + head.size();
        EXPECT_EQ(text.mid(at, text.indexOf(u"\r\n\r\n---", at) - at), c.body) << c.name;
    }
}

} // namespace
} // namespace zeft
