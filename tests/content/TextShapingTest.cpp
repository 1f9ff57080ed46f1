/*
 * Checks the text helpers of content/TextShaping.h through tables of named cases. WordWrap is
 * checked for where it places breaks, how it turns line breaks into CR LF, surrogate pairs, texts
 * of very many lines and letting the event loop run. The newline trimmers and CountOccurrences
 * follow. Each row's name is streamed into its failure message, so a failing row names itself.
 */
#include "content/TextShaping.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "QStringPrinter.h"

namespace zeft {
namespace {

// One row of a WordWrap table; `widen` is passed as WordWrap's third argument, which decides
// whether code 3 characters change where the cut falls.
struct WrapCase {
    const char* name;
    QString text;
    int width;
    bool widen;
    QString expected;
};

TEST(WordWrap, BreaksAfterTheLastSpaceOrHyphenThatFits) {
    // 70 x's, CR LF and "a\rb\nc" make 77 units, one below the width, and the expected result is
    // the input unchanged: a lone CR or LF is kept when the text needs no wrapping.
    const QString seventySeven = QString(70, 'x') + QStringLiteral("\r\na\rb\nc");
    // Exactly 78 units with no break point: the expected result gains a CR LF at the end, so a
    // line that fills the width is closed even when nothing follows it.
    const QString seventyEight(78, 'y');
    // In the code 3 rows the width is 4. With widening the cut falls after "cdef", four characters
    // past the second code 3; without it the line closes right after that code 3, its fourth unit.
    // Width 0 or below leaves the text as it was.
    const WrapCase cases[] = {
        {"shorter than the width is untouched", seventySeven, 78, false, seventySeven},
        {"full width without a break point", seventyEight, 78, false, seventyEight + "\r\n"},
        {"space stays at the line end", "aaa bbb ccc ddd", 8, false, "aaa bbb \r\nccc ddd"},
        {"long word is cut", "abcdefghij", 4, false, "abcd\r\nefgh\r\nij"},
        {"hyphen stays on the first line", "well-known fact", 8, false, "well-\r\nknown \r\nfact"},
        {"every line break becomes CR LF", "ab\r\ncd\ref\ngh\n\nij", 4, false,
         "ab\r\ncd\r\nef\r\ngh\r\n\r\nij"},
        {"line break wins over a later space", "a\nbcd efgh", 8, false, "a\r\nbcd \r\nefgh"},
        {"a lone first space forms a line", " abcdefgh", 4, false, " \r\nabcd\r\nefgh\r\n"},
        {"width 0", "some text here", 0, false, "some text here"},
        {"negative width", "some text here", -5, false, "some text here"},
        {"code 3 widens the piece",
         "\x03"
         "ab\x03"
         "cdefgh",
         4, true,
         "\x03"
         "ab\x03"
         "cdef\r\ngh"},
        {"code 3 ignored without widening",
         "\x03"
         "ab\x03"
         "cdefgh",
         4, false,
         "\x03"
         "ab\x03\r\ncdef\r\ngh"},
    };
    for (const WrapCase& c : cases)
        EXPECT_EQ(WordWrap(c.text, c.width, c.widen), c.expected) << c.name;
}

// An emoji is a surrogate pair; a line full of letters must not end with its first half, or
// both halves turn into "?" on two lines of the message.
TEST(WordWrap, NeverCutsASurrogatePair) {
    // U+1F600 lies outside the Basic Multilingual Plane, so QString holds it as two UTF-16 units,
    // and both count toward the width.
    const QString grin = QStringLiteral("\U0001F600");
    const QString a77(77, 'a');
    // With 77 a's the pair takes units 78 and 79, so a cut at 78 would split it and the a's end
    // the line alone. With 76 a's the pair ends exactly at unit 78 and stays on the first line.
    const WrapCase cases[] = {
        {"pair across the hard break moves down", a77 + grin + "b", 78, false,
         a77 + "\r\n" + grin + "b"},
        {"pair ending at the hard break stays", QString(76, 'a') + grin + "bc", 78, false,
         QString(76, 'a') + grin + "\r\nbc"},
        {"pairs only", grin + grin + grin, 3, false, grin + "\r\n" + grin + "\r\n" + grin},
        {"break after a space is not moved", "ab " + grin + "c", 4, false, "ab \r\n" + grin + "c"},
        {"widened piece", QString(QChar(3)) + "ab" + grin, 4, true,
         QString(QChar(3)) + "ab" + grin},
        {"widened piece cut at a pair", QString(QChar(3)) + "abcd" + grin + "e", 4, true,
         QString(QChar(3)) + "abcd\r\n" + grin + "e"},
    };
    for (const WrapCase& c : cases)
        EXPECT_EQ(WordWrap(c.text, c.width, c.widen), c.expected) << c.name;
}

// Checks rules rather than one fixed string: "word0 " through "word39 " followed by "end", wrapped
// at 78.
TEST(WordWrap, ParagraphAtSeventyEightColumns) {
    QString paragraph;
    for (int i = 0; i < 40; ++i)
        paragraph += QStringLiteral("word%1 ").arg(i);
    paragraph += QStringLiteral("end");
    const QString wrapped = WordWrap(paragraph, 78, false);
    QString rejoined = wrapped;
    // The input holds no line breaks of its own, so removing every CR LF must give it back: the
    // wrap only inserts breaks.
    rejoined.remove(QStringLiteral("\r\n"));
    EXPECT_EQ(rejoined, paragraph);
    const QStringList lines = wrapped.split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 78) << i;
        // Spaces stay at the end of a line, so every line but the last ends with the space after
        // its last word.
        EXPECT_TRUE(lines[i].endsWith(' ')) << i;
        // The next word would not have fitted.
        EXPECT_GT(lines[i].size() + lines[i + 1].indexOf(' ') + 1, 78) << i;
    }
    EXPECT_LE(lines.back().size(), 78);
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral(" end"))) << lines.back().toStdString();
}

// A text of very many lines is wrapped in two walks, the first noting where its lines break:
// only its first lines are noted, and the rest are found again in the second walk.
TEST(WordWrap, TextsOfVeryManyLines) {
    // 200 x's wrap into lines of 78, 78 and 44.
    const QString x(200, 'x');
    const QString xWrapped =
        QString(78, 'x') + "\r\n" + QString(78, 'x') + "\r\n" + QString(44, 'x');
    // The first two rows sit at 65535 and 65536 line breaks, at and just past the number of lines
    // that are noted. The third puts 70000 short lines before one long one, which must still be
    // cut. The fourth is 70000 lone CRs, each turned into CR LF with nothing after the last.
    const WrapCase cases[] = {
        {"exactly as many lines as are noted", QStringLiteral("a\n").repeated(65535) + "b", 78,
         false, QStringLiteral("a\r\n").repeated(65535) + "b"},
        {"one line more", QStringLiteral("a\n").repeated(65536) + "b", 78, false,
         QStringLiteral("a\r\n").repeated(65536) + "b"},
        {"long lines after the noted ones", QStringLiteral("a\r\n").repeated(70000) + x, 78, false,
         QStringLiteral("a\r\n").repeated(70000) + xWrapped},
        {"ending with a line break", QStringLiteral("\r").repeated(70000), 78, false,
         QStringLiteral("\r\n").repeated(70000)},
    };
    for (const WrapCase& c : cases)
        EXPECT_EQ(WordWrap(c.text, c.width, c.widen), c.expected) << c.name;
}

TEST(WordWrap, LetsTheWindowSystemRunBetweenLines) {
    bool ran = false;
    // A zero-delay single shot is only queued; the lambda runs only when something processes
    // events, so `ran` shows whether WordWrap let the loop run.
    QTimer::singleShot(0, QCoreApplication::instance(), [&] { ran = true; });
    WordWrap(QStringLiteral("short"), 78, false);
    EXPECT_FALSE(ran) << "a text that needs no wrapping does not yield";
    // Between lines the event loop runs unless it ran a moment ago; after a pause it must run.
    QThread::msleep(10);
    // 100 z's need a break and so give a point between two lines, and the 10 ms sleep before it
    // means the loop did not just run.
    WordWrap(QString(100, 'z'), 78, false);
    EXPECT_TRUE(ran);
}

// `trim` is a function pointer, so one table covers TrimNewlines, TrimLeadingNewlines and
// TrimTrailingNewlines.
struct TrimCase {
    const char* name;
    QString (*trim)(const QString&, bool);
    QString text;
    bool trimBlanks;
    QString expected;
};

TEST(TrimNewlines, RemovesLineBreaksAtTheEnds) {
    // Only CR LF pairs are removed, and a lone CR or LF ends the trimming. With trimBlanks the
    // spaces between breaks at an end go as well, as in "\r\n  \r\n"; without it a space ends the
    // trimming.
    const TrimCase cases[] = {
        {"both ends with blanks", TrimNewlines, "\r\n  \r\nsome text\r\n", true, "some text"},
        {"spaces before the first break stay", TrimNewlines, "  \r\ntext", true, "  \r\ntext"},
        {"lone LF and CR stop", TrimNewlines, "\ntext\r", true, "\ntext\r"},
        {"inner breaks stay", TrimNewlines, "\r\na\r\n\r\nb\r\n", true, "a\r\n\r\nb"},
        {"spaces protect without blanks", TrimLeadingNewlines, "\r\n  \r\ntext", false,
         "  \r\ntext"},
        {"leading only", TrimLeadingNewlines, "\r\ntext\r\n", true, "text\r\n"},
        {"trailing with blanks", TrimTrailingNewlines, "text  \r\n  \r\n", true, "text"},
        {"trailing space stays without blanks", TrimTrailingNewlines, "text \r\n", false, "text "},
        {"only breaks", TrimNewlines, "\r\n\r\n", true, ""},
        {"empty", TrimNewlines, "", true, ""},
    };
    for (const TrimCase& c : cases)
        EXPECT_EQ(c.trim(c.text, c.trimBlanks), c.expected) << c.name;
}

TEST(CountOccurrences, CountsOverlappingMatchesFromStart) {
    struct Case {
        const char* name;
        QString text;
        QString find;
        int start;
        int expected;
    };
    // Start is counted from 1, and 0 acts like 1: in "aaaa", "aa" is found three times from either
    // and twice from 2. Matches overlap and case counts. An empty text, an empty pattern, a start
    // past the end or a negative start all give 0.
    const Case cases[] = {
        {"overlapping", "aaaa", "aa", 1, 3},
        {"start 0 is the first position", "aaaa", "aa", 0, 3},
        {"later start", "aaaa", "aa", 2, 2},
        {"start beyond the end", "aaaa", "aa", 5, 0},
        {"case counts", "AAAA", "aa", 1, 0},
        {"empty text", "", "a", 1, 0},
        {"empty find", "abc", "", 1, 0},
        {"negative start", "aaaa", "a", -1, 0},
        // A count must not stop making sense in long texts.
        {"far into the text", QString(40000, 'x') + "ab" + QString(10, 'x') + "ab", "ab", 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountOccurrences(c.text, c.find, c.start), c.expected) << c.name;
}

} // namespace
} // namespace zeft
