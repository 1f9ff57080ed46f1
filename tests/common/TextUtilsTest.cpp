#include "common/TextUtils.h"

#include <random>

#include <gtest/gtest.h>

namespace zeft {
namespace {

TEST(SplitToArray, FollowsLimitAndMinimum) {
    struct Case {
        const char* name;
        QString delimiter;
        QString text;
        int limit;
        int minimum;
        QStringList expected;
    };
    const Case cases[] = {
        {"no delimiter, minimum 2", "=", "abc", 2, 2, {"abc", ""}},
        {"limit keeps the rest", "=", "a=b=c", 2, 2, {"a", "b=c"}},
        {"empty text", ";", "", 0, 0, {""}},
        {"delimiter at the end", ";", "a;", 0, 0, {"a", ""}},
        {"minimum pads", ";", "a;b", 0, 5, {"a", "b", "", "", ""}},
        {"case-insensitive delimiter", "x", "AxBXC", 0, 0, {"A", "B", "C"}},
        {"empty delimiter", "", "abc", 0, 0, {"abc"}},
        {"adjacent delimiters", ";", "a;;b", 0, 0, {"a", "", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitToArray(c.delimiter, c.text, c.limit, c.minimum), c.expected) << c.name;
}

TEST(ReplaceText, CountsRepeatsAndEnds) {
    EXPECT_EQ(ReplaceText("ABC", "b", "x", -1, false), "ABC");
    EXPECT_EQ(ReplaceText("a,b,c", ",", "%2c", 1, false), "a%2cb,c");
    EXPECT_EQ(ReplaceText("aaaa", "aa", "a", -1, true), "a");
    EXPECT_EQ(ReplaceText("aaaa", "aa", "a", -1, false), "aa");
    EXPECT_EQ(ReplaceText("abc", "", "x", -1, true), "abc");
    EXPECT_EQ(ReplaceText("abc", "b", "b", -1, true), "abc");
    // A replacement that contains the search text must not loop for ever.
    EXPECT_EQ(ReplaceText("ab", "a", "aa", -1, true), "aab");
    // A rewriting that keeps the length still runs until nothing is left to replace.
    EXPECT_EQ(ReplaceText("aab", "ab", "ba", -1, true), "baa");
    // One that grows without ever settling is cut off.
    const QString grown = ReplaceText("aab", "ab", "bbaa", -1, true);
    EXPECT_GT(grown.size(), 3);
}

TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {{"20", 20},    {"20abc", 20}, {"abc", 0},  {"", 0},
                          {" 2.5", 2.5}, {"-3", -3},    {"1 2", 12}, {".5x", 0.5},
                          {"1e3", 1000}, {"1e", 1},     {"+", 0},    {"4.", 4}};
    for (const Case& c : cases)
        EXPECT_EQ(leadingNumber(QString::fromLatin1(c.text)), c.expected) << c.text;
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
}

TEST(TrimSpaces, RemovesSpacesOnly) {
    EXPECT_EQ(trimSpaces("  a b \t "), "a b \t");
    EXPECT_EQ(trimSpaces("\r\n x \r\n"), "\r\n x \r\n");
    // The view form trims the same way without copying.
    EXPECT_EQ(trimSpaces(QStringView(u"  a b \t ")), u"a b \t");
    EXPECT_EQ(trimSpaces(QStringView(u"   ")), u"");
}

// The fast searches answer exactly what the library's own search answers: at every start
// position, for markers whose search key is not their first character, and (without regard to
// case) for the characters beyond ASCII that fold to ASCII letters.
TEST(FindText, AnswersAsTheLibrarySearchDoes) {
    struct Case {
        QString text;
        QString needle;
    };
    const QChar kelvin(0x212A);
    const QChar longS(0x017F);
    const Case cases[] = {
        {"<p>a]]>b<![CDATA[c]]>", "<![CDATA["},
        {"<![CDATA[", "<![CDATA["},
        {"<![CDATA", "<![CDATA["},
        {"]]]]>]]>", "]]>"},
        {"&&#&#x41;&#", "&#"},
        {"x</DESCRIPTION>y</description", "</description"},
        {QString("</de") + longS + "cription>", "</description"},
        {QString("<") + kelvin + "/linK>", "</link"},
        {"</Link</link", "</link"},
        {"", "]]>"},
        {"abc", "abcd"},
    };
    for (const Case& c : cases) {
        for (qsizetype from = 0; from <= c.text.size() + 1; ++from) {
            EXPECT_EQ(findText(c.text, c.needle, from), QStringView(c.text).indexOf(c.needle, from))
                << c.text.toStdString() << " / " << c.needle.toStdString() << " from " << from;
            const QString lower = c.needle.toLower();
            EXPECT_EQ(findTextNoCase(c.text, lower, from),
                      QStringView(c.text).indexOf(lower, from, Qt::CaseInsensitive))
                << c.text.toStdString() << " / " << c.needle.toStdString() << " from " << from;
        }
    }
}

// Eight units at a time, then one by one: every start and every place of the character, on both
// sides of each block's edge.
TEST(FindChar, AnswersAsTheLibrarySearchDoes) {
    for (qsizetype size = 0; size <= 40; ++size) {
        for (qsizetype place = -1; place < size; ++place) {
            QString text(size, u'a');
            if (place >= 0)
                text[place] = u'<';
            if (place >= 0 && place + 3 < size)
                text[place + 3] = u'<';
            for (qsizetype from = 0; from <= size + 1; ++from)
                ASSERT_EQ(findChar(text, u'<', from), QStringView(text).indexOf(u'<', from))
                    << size << " " << place << " " << from;
        }
    }
    EXPECT_EQ(findChar(QStringView(u"x\u3C00<"), u'<'), 2) << "only the whole unit matches";
}

TEST(FindText, AgreesWithTheLibraryOnRandomText) {
    const QString alphabet = QStringLiteral("<>![]CDATcdat/&#; ");
    const QStringList needles{"<![CDATA[", "]]>", "&#", "</cdata", "C]"};
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int size = int(random() % 40);
        for (int i = 0; i < size; ++i)
            text += alphabet.at(qsizetype(random() % alphabet.size()));
        for (const QString& needle : needles) {
            const qsizetype from = qsizetype(random() % 8);
            ASSERT_EQ(findText(text, needle, from), QStringView(text).indexOf(needle, from))
                << text.toStdString();
            ASSERT_EQ(findTextNoCase(text, needle.toLower(), from),
                      QStringView(text).indexOf(needle.toLower(), from, Qt::CaseInsensitive))
                << text.toStdString();
        }
    }
}

} // namespace
} // namespace zeft
