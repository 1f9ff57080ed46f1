#include "common/CodePage.h"

#include <QStringList>

#include <random>

#include <gtest/gtest.h>

namespace zeft {
namespace {

class CodePageTest : public ::testing::Test {
protected:
    void TearDown() override {
        qunsetenv("ZEFT_CODEPAGE");
        ASSERT_TRUE(selectCodePage("windows-1252", nullptr));
    }
};

TEST_F(CodePageTest, Windows1252RoundTripsEveryByteButTheEndOfFileMark) {
    QByteArray all;
    for (int code = 0; code < 256; ++code)
        all.append(char(code));
    const QString text = decodeCodePage(all);
    ASSERT_EQ(text.size(), 256);
    // Byte 0x1A ends a text file for DOS programs: no text is ever written with it.
    QByteArray expected = all;
    expected[0x1A] = '?';
    EXPECT_EQ(encodeCodePage(text), expected);
    EXPECT_EQ(codePageChar(0x80), QChar(0x20AC));
    EXPECT_EQ(codePageChar(0xE9), QChar(0xE9));
    // Bytes the page leaves undefined stand for the control character of the same number.
    EXPECT_EQ(codePageChar(0x81), QChar(0x81));
}

TEST_F(CodePageTest, CharacterWithoutAFormBecomesBaseLetterOrQuestionMark) {
    struct Case {
        const char* name;
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"in the page", QString::fromUtf8("\u20ac \u00e9"), "\x80 \xe9"},
        {"o with double acute", QString::fromUtf8("Erd\u0151s"), "Erdos"},
        {"capital with caron", QString::fromUtf8("\u010cech"), "Cech"},
        {"no decomposition", QString::fromUtf8("\u0141\u00f3d\u017a"),
         "?\xf3"
         "dz"},
        {"ideograph", QString::fromUtf8("\u4e2d"), "?"},
        {"outside the basic plane", QString::fromUtf8("a\U0001F600b"), "a?b"},
        {"lone surrogate", QString(QChar(0xD800)), "?"},
        {"end-of-file mark", QString::fromUtf8("a\u001Ab"), "a?b"},
        {"replacement character", QString::fromUtf8("a\uFFFDb"), "a?b"},
        {"space separators",
         QString::fromUtf8("shift\u2009to\u00a0a\u202Fb\u3000c\u2000d\u200Ae\u205Ff"),
         "shift to\xa0"
         "a b c d e f"},
        {"zero-width characters", QString::fromUtf8("\uFEFFze\u200Bro\u200C\u200D\u2060width"),
         "zerowidth"},
        {"hyphens and minus", QString::fromUtf8("a\u2010b\u2011c\u2012d\u2212e\u2013f"),
         "a-b-c-d-e\x96"
         "f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeCodePage(c.text), c.bytes) << c.name;
}

TEST_F(CodePageTest, RefusesUnknownAndMultiByteCodePages) {
    for (const char* name : {"nonsense", "UTF-8", "Shift_JIS", "GB18030", "IBM037"}) {
        QString error;
        EXPECT_FALSE(selectCodePage(QString::fromLatin1(name), &error)) << name;
        EXPECT_TRUE(error.contains(QString::fromLatin1(name))) << error.toStdString();
        // The page in use stays.
        EXPECT_EQ(codePageName(), "windows-1252") << name;
    }
}

TEST_F(CodePageTest, ZeftCodepageSelectsAnotherSingleBytePage) {
    qputenv("ZEFT_CODEPAGE", "ISO-8859-2");
    QString error;
    ASSERT_TRUE(initCodePage(&error)) << error.toStdString();
    EXPECT_EQ(encodeCodePage(QString::fromUtf8("\u0151")), "\xf5");
    EXPECT_EQ(decodeCodePage("\xf5"), QString::fromUtf8("\u0151"));

    qputenv("ZEFT_CODEPAGE", "UTF-8");
    EXPECT_FALSE(initCodePage(&error));
    EXPECT_TRUE(error.contains("ZEFT_CODEPAGE")) << error.toStdString();

    qunsetenv("ZEFT_CODEPAGE");
    ASSERT_TRUE(initCodePage(&error));
    EXPECT_EQ(codePageName(), "windows-1252");
}

// Runs of ASCII are encoded eight units at a time: a text is encoded as its characters are one by
// one, wherever the end-of-file mark, a character beyond ASCII, a zero-width one or a surrogate
// pair falls against those blocks, in the default page and in another.
TEST_F(CodePageTest, TextEncodesAsItsCharactersOneByOne) {
    const QStringList pieces{"abcdefg",
                             "x",
                             QString(QChar(0x1A)),
                             QString(QChar(0xE9)),
                             QString(QChar(0x200B)),
                             QString::fromUcs4(U"\U0001F600"),
                             QString(QChar(0xD800)),
                             QString(QChar(0x0151)),
                             QString(QChar(0))};
    for (const char* page : {"windows-1252", "ISO-8859-2"}) {
        ASSERT_TRUE(selectCodePage(page, nullptr)) << page;
        std::mt19937 random(5);
        for (int round = 0; round < 500; ++round) {
            QString text;
            QByteArray expected;
            const int count = int(random() % 16);
            for (int i = 0; i < count; ++i) {
                const QString& piece = pieces.at(qsizetype(random() % pieces.size()));
                // A lone high surrogate followed by a low one would be a pair of its own.
                if (piece == QChar(0xD800) && i + 1 < count)
                    continue;
                text += piece;
                expected += encodeCodePage(QString(piece));
            }
            ASSERT_EQ(encodeCodePage(text), expected) << page << " round " << round;
        }
    }
}

} // namespace
} // namespace zeft
