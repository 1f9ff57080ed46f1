#include "content/Entities.h"

#include <QHash>

#include <random>

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "common/RunState.h"
#include "common/TextUtils.h"
#include "support/TestSupport.h"

namespace zeft {
using namespace Qt::StringLiterals;
namespace {

struct Case {
    const char* name;
    QString input;
    QString expected;
};

void expectConversions(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(ConvertHTMLChars(c.input), c.expected) << c.name;
}

TEST(ConvertHTMLChars, NamedEntitiesFollowTheTableAndItsOrder) {
    expectConversions({
        {"empty", "", ""},
        {"plain text", "no entities here", "no entities here"},
        {"markup escaped", "&lt;p&gt;Hi&lt;/p&gt;", "<p>Hi</p>"},
        {"ampersand", "Tom &amp; Jerry", "Tom & Jerry"},
        {"lone ampersand", "A & B &", "A & B &"},
        {"unknown entity stays", "&nosuchname; &euro &hellip", "&nosuchname; &euro &hellip"},
        {"case counts", "&NBSP; &Nbsp; &EACUTE;", "&NBSP; &Nbsp; &EACUTE;"},
        {"upper and lower rows", "&Agrave;&agrave;&ETH;&eth;", u"\u00C0\u00E0\u00D0\u00F0"_s},
        {"quotation marks", "&lsquo;a&rsquo; &ldquo;b&rdquo; &sbquo;&bdquo;",
         u"\u2018a\u2019 \u201Cb\u201D \u201A\u201E"_s},
        {"dashes and trade", "&ndash;&mdash;&trade;", u"\u2013\u2014\u2122"_s},
        {"no-break space is not a space", "a&nbsp;b", u"a\u00A0b"_s},
        {"symbols the page lacks", "&spades;&hearts;&larr;&darr;&oline;", "?????"},
        {"fraction slash and apostrophe", "1&frasl;2 it&apos;s", "1/2 it's"},
        {"old names", "&brkbar;&die;&hibar;", u"\u00A6\u00A8\u00AF"_s},
        {"end of the Latin rows", "&szlig;&divide;&yuml;", u"\u00DF\u00F7\u00FF"_s},
        // "&amp;" runs after "&quot;" but before "&lt;".
        {"escaped entity after amp", "&amp;lt;b&amp;gt;", "<b>"},
        {"escaped entity before amp", "&amp;quot;x&amp;quot;", "&quot;x&quot;"},
        {"escaped amp decodes once", "&amp;amp;", "&amp;"},
        {"escaped numeric reference", "it&amp;#39;s", "it's"},
    });
}

// The named entities are decoded in one pass; the result must be the one that replacing row
// after row in table order gives, where only "&amp;" feeds the rows after it. Random texts made
// of entity pieces try the joins.
TEST(ConvertHTMLChars, OnePassEqualsRowByRowReplacement) {
    // A few rows, in their table order, around "&amp;".
    const QStringList rows = {"&rsquo;", "&quot;", "&amp;", "&lt;", "&gt;", "&nbsp;", "&yuml;"};
    const QStringList pieces = {"&",     "amp;", "lt;", "quot;", "rsquo;", "nbsp;",
                                "yuml;", "gt;",  "a",   ";",     "&amp;",  "&lt;"};
    std::mt19937 random(20240305);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int count = 1 + int(random() % 8);
        for (int i = 0; i < count; ++i)
            text += pieces[int(random() % pieces.size())];
        QString expected = text;
        for (const QString& row : rows)
            expected = ReplaceText(expected, row, ConvertHTMLChars(row), -1, false);
        ASSERT_EQ(ConvertHTMLChars(text), expected) << text.toStdString();
    }
}

// Names of HTML5 beyond the table, as blog engines and code hosts write them.
TEST(ConvertHTMLChars, OtherNamesOfHtml5AfterTheTable) {
    expectConversions({
        {"ellipsis and euro", "wait&hellip; &euro;5", u"wait\u2026 \u20AC5"_s},
        {"zero-width non-joiner", "a&zwnj;b", u"a\u200Cb"_s},
        {"symbols", "&infin; &check; &star;", u"\u221E \u2713 \u2606"_s},
        {"upper-case forms", "&AMP; &LT;b&GT; &Lt;", u"& <b> \u226A"_s},
        {"the table's own rows keep their results", "&rarr;&larr;&brkbar;", u"??\u00A6"_s},
        {"two code points", "&nvlt;", u"<\u20D2"_s},
        {"outside the basic plane", "&Afr;&oopf;", u"\U0001D504\U0001D560"_s},
        {"longest name", "&CounterClockwiseContourIntegral;", u"\u2233"_s},
        {"without semicolon it is text", "&hellip &copy", "&hellip &copy"},
        // Rows that give "&", ";" or "#" complete references that later rows decode.
        {"after amp", "&amp;hellip;", u"\u2026"_s},
        {"chain of amp rows", "&amp;AMP;hellip;", u"\u2026"_s},
        {"AMP comes after amp", "&AMP;amp;hellip;", "&amp;hellip;"},
        {"semi completes a later name", "&sext&semi;", u"\u2736"_s},
        {"semi does not complete an earlier name", "&hellip&semi;", "&hellip;"},
        {"a name waiting before a completed one", "&lt&sext&semi;", u"&lt\u2736"_s},
        {"num makes a numeric reference", "&&num;233;", u"\u00E9"_s},
        {"two letters", "&fjlig;ord", "fjord"},
    });
}

// The named references are decoded in one pass; the result must be the one that replacing every
// row in turn gives, over the whole table. Random texts of the pieces that join (rows giving "&",
// ";" and "#", names before and after them in the order) try every way they meet.
TEST(ConvertHTMLChars, OnePassEqualsRowByRowReplacementOverAllNames) {
    struct Pattern {
        QString reference;
        QString text;
    };
    std::vector<Pattern> rows;
    for (const auto& [name, text] : namedReferenceRows())
        rows.push_back({u'&' + name + u';', text});
    ASSERT_GT(rows.size(), size_t(2000));
    // No digits and no piece that starts with "x", so that no numeric reference ever forms.
    const QStringList pieces = {"&",   "&",    "&",     ";",     ";",     "#",      "amp",
                                "AMP", "semi", "sext",  "num",   "lt",    "hellip", "quot",
                                "a",   " ",    "fjlig", "&amp;", "&semi;"};
    std::mt19937 random(20261213);
    for (int round = 0; round < 6000; ++round) {
        QString text;
        const int count = 1 + int(random() % 10);
        for (int i = 0; i < count; ++i)
            text += pieces[int(random() % pieces.size())];
        QString expected = text;
        for (const Pattern& row : rows) {
            if (expected.contains(row.reference))
                expected.replace(row.reference, row.text);
        }
        ASSERT_EQ(ConvertHTMLChars(text), expected) << text.toStdString();
    }
}

// Every name of both tables is found, whatever its length and however it is looked up, and a
// name that differs by one letter or its case is not (unless the table has that one too).
TEST(ConvertHTMLChars, EveryNameOfTheTablesIsFound) {
    const QList<std::pair<QString, QString>> rows = namedReferenceRows();
    QHash<QString, QString> firstText;
    for (const auto& [name, text] : rows) {
        if (!firstText.contains(name))
            firstText.insert(name, text);
    }
    for (const auto& [name, text] : rows) {
        const QString reference = u'&' + name + u';';
        ASSERT_EQ(ConvertHTMLChars(QStringLiteral("a") + reference + QStringLiteral("b")),
                  QStringLiteral("a") + firstText.value(name) + QStringLiteral("b"))
            << name.toStdString();
        for (const QString& other : {name + u'x', name.chopped(1), name.toUpper()}) {
            if (other.isEmpty() || firstText.contains(other))
                continue;
            const QString otherReference = u'&' + other + u';';
            ASSERT_EQ(ConvertHTMLChars(otherReference), otherReference) << other.toStdString();
        }
    }
}

TEST(ConvertHTMLChars, NumericReferencesUseCodePageThenUnicode) {
    expectConversions({
        {"decimal", "&#169; 2024", u"\u00A9 2024"_s},
        {"hexadecimal", "&#xA9;&#XA9;&#xa9;", u"\u00A9\u00A9\u00A9"_s},
        {"code page byte", "1&#150;2", u"1\u20132"_s},
        {"code page quote", "&#146;", u"\u2019"_s},
        {"unicode decimal", "it&#8217;s", u"it\u2019s"_s},
        {"unicode hexadecimal", "it&#x2019;s", u"it\u2019s"_s},
        {"astral seven digits", "&#128512;", u"\U0001F600"_s},
        {"astral hex", "&#x1F600;", u"\U0001F600"_s},
        {"leading zeros", "&#0065;&#x0042;", "AB"},
        {"without semicolon", "&#39tis", "'tis"},
        {"hex without semicolon stops at non-hex", "&#x41g", "Ag"},
        {"seven digits without semicolon", "&#0000065x", "Ax"},
        {"output is not read again", "&#38;lt;", "&lt;"},
        {"neighbours", "&#72;&#105;", "Hi"},
        {"nul", "a&#0;b", QString("a") + QChar(0) + QString("b")},
        // The ";" counts only within the longest reference; beyond it the digits stand alone.
        {"seven digits and semicolon", "&#0000065;", "A"},
        {"eight digits and semicolon", "&#00000065;", QString(QChar(6)) + "5;"},
        {"six hex digits and semicolon", "&#x000041;", "A"},
        {"seven hex digits and semicolon", "&#x0000041;", QString(QChar(4)) + "1;"},
        {"semicolon far away", "&#65 and later;", "A and later;"},
    });
}

TEST(ConvertHTMLChars, InvalidReferencesStayAsWritten) {
    runState().isQuiet = false;
    test::RecordedBoxes boxes;
    expectConversions({
        {"no digits", "a &#; b", "a &#; b"},
        {"at the end", "a &#", "a &#"},
        {"hex at the end", "a &#x", "a &#x"},
        {"hex without digits", "&#x; &#xg;", "&#x; &#xg;"},
        {"hex letter digits need a number", "&#xZZ9;", "&#xZZ9;"},
        {"not a number", "&#12ab; &#abc;", "&#12ab; &#abc;"},
        {"surrogate", "&#xD800;&#55296;", "&#xD800;&#55296;"},
        {"beyond unicode", "&#x110000;&#1114112;", "&#x110000;&#1114112;"},
        {"too many digits", "&#12345678;", "&#12345678;"},
        {"rest of the text kept", "Tom&#x;s &amp; Jerry&#8217;s", u"Tom&#x;s & Jerry\u2019s"_s},
        {"reference inside an invalid one", "&#&#65;", "&#A"},
        {"runs of &#", "&#&#&#&#", "&#&#&#&#"},
        {"runs of &#x before a reference", "&#x&#x&#x41;", "&#x&#xA"},
        {"runs of &", "&&&&&amp;&&", "&&&&&&&"},
        {"& before a long word", "&abcdefghijklmnopqrstuvwxyz;", "&abcdefghijklmnopqrstuvwxyz;"},
    });
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    resetRunState();
}

} // namespace
} // namespace zeft
