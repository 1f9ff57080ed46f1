#include "bbs/MessageText.h"

#include "common/RunState.h"
#include "common/TextUtils.h"
#include "content/Entities.h"
#include "content/Markup.h"
#include "content/TextShaping.h"

#include "content/QStringPrinter.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace zeft
