/*
 * Checks how the settings helpers split text into lines, find a named value, and read, rewrite,
 * create and remove a settings file. Literal text is used for the pure functions, and fixture
 * files copied into a fresh temporary directory are used for the file functions. The fixture class
 * points every file call at one path in that directory, plus a scratch name beside it.
 * Table-driven tests loop over cases and tag each failure with its case name or fixture. Lock
 * cases keep a FileHolder alive for a scope, so the holder's lifetime decides which calls find the
 * file locked.
 */
#include "feedlist/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace zeft {
namespace {

using test::FileHolder;
using test::readFile;
using test::readFixture;
using test::writeFile;

// A settings file in a fresh temporary directory, filled from a fixture.
class SettingsFileTest : public ::testing::Test {
protected:
    // Every test of the fixture reads and writes this one name, and the directory exists only as
    // long as the fixture object. Each TEST_F therefore starts in an empty directory, and nothing
    // carries over between tests.
    QString path() const { return m_dir.filePath(QStringLiteral("ZEFT.DAT")); }
    // This is the scratch name beside the target; the tests expect WriteSetting never to leave a
    // file with this name behind.
    QString tempPath() const { return path() + QStringLiteral(".TMP"); }
    // Overwrites path() with the fixture's bytes, so a loop over cases can reuse one path; fixture
    // names are relative to the feedlist folder of the fixtures.
    void useFixture(const char* name) {
        writeFile(path(), readFixture(QStringLiteral("feedlist/") + QLatin1String(name)));
    }

private:
    QTemporaryDir m_dir;
};

// CR LF counts as one line end, while a lone CR or a lone LF each count as one. A trailing end
// starts no empty line, and blank lines stay. For "a\n\rb", the LF ends "a" and the CR then ends
// an empty line, giving {"a", "", "b"}.
TEST(SettingsText, SplitsLinesAtCrLfOrLoneCrOrLf) {
    struct Case {
        const char* name;
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {"empty text", "", {}},
        {"final CR LF starts no line", "a\r\n", {"a"}},
        {"last line without end", "a\r\nb", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"blank line kept", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"lone LF ends a line", "a\nb\r\n", {"a", "b"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitSettingLines(c.text), c.lines) << c.name;
}

// The name is trimmed and compared without regard to case, but it must match the whole text before
// the first '='. Later '=' signs stay in the value, which is returned untrimmed. In
// "feeds\r\nfeeds=x" the first line has no '=', so its value is empty, and being first it wins
// over "x".
TEST(SettingsText, FindsTheFirstLineOfTheName) {
    struct Case {
        const char* name;
        QString text;
        QString setting;
        QString value;
    };
    const Case cases[] = {
        {"value keeps its spaces", "feeds= a b \r\n", "feeds", " a b "},
        {"name in any case, spaces around", "  FeEdS  =x\r\n", " Feeds ", "x"},
        {"further = belong to the value", "feeds=a=b\r\n", "feeds", "a=b"},
        {"line without = has an empty value", "feeds\r\nfeeds=x\r\n", "feeds", ""},
        {"first of two lines wins", "feeds=1\r\nfeeds=2\r\n", "feeds", "1"},
        {"no such name", "other=1\r\n", "feeds", ""},
        {"name is not a prefix", "feedsx=1\r\n", "feeds", ""},
        {"empty name finds nothing", "=1\r\n", "  ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settingValueInText(c.text, c.setting), c.value) << c.name;
}

// The same lookups go through a real file, where names in any case, lone CR line ends and
// code-page bytes must all come through. The last fixture's bytes must come back as é and É.
TEST_F(SettingsFileTest, ReadSettingFromFixtures) {
    struct Case {
        const char* fixture;
        const char* setting;
        QString value;
    };
    const Case cases[] = {
        {"name_upper_case_with_spaces.dat", "feeds", "  http://news.example/rss,NEWS"},
        {"two_feeds_lines.dat", "Feeds", "http://first.example/,ONE"},
        {"foreign_lines.dat", "FEEDS", "http://a.example/,A"},
        {"foreign_lines.dat", "sysop", " Anna Lee "},
        {"foreign_lines.dat", "formula", "a=b"},
        {"lone_cr_line_ends.dat", "feeds", "http://cr.example/,CR"},
        {"lone_cr_line_ends.dat", "last", "1"},
        {"empty.dat", "feeds", ""},
        {"code_page_bytes.dat", "feeds", QStringLiteral("caf\u00e9,CAF\u00c9")},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same path, so a case never sees the file of the case before it.
        useFixture(c.fixture);
        EXPECT_EQ(ReadSetting(QString::fromLatin1(c.setting), path()), c.value)
            << c.fixture << " " << c.setting;
    }
}

// A missing file, a blank name, a blank path and a directory all give "" rather than an error. The
// first check runs before any fixture is written, so the file cannot exist yet.
TEST_F(SettingsFileTest, ReadSettingGivesEmptyWithoutAFileOrAName) {
    EXPECT_EQ(ReadSetting("feeds", path()), "");
    useFixture("foreign_lines.dat");
    EXPECT_EQ(ReadSetting("   ", path()), "");
    EXPECT_EQ(ReadSetting("feeds", "  "), "");
    // Surrounding spaces of the path are not part of it.
    EXPECT_EQ(ReadSetting("feeds", "  " + path() + "  "), "http://a.example/,A");
    // A directory is no settings file.
    EXPECT_EQ(ReadSetting("feeds", QFileInfo(path()).absolutePath()), "");
}

TEST_F(SettingsFileTest, ReadSettingOfAFileLockedAgainstReadingIsEmpty) {
    useFixture("foreign_lines.dat");
    // While the holder lives the file is locked, and the read gives "" just as if the setting were
    // absent.
    FileHolder holder(path(), FileHolder::Kind::FcntlWrite);
    ASSERT_TRUE(holder.ok());
    EXPECT_EQ(ReadSetting("feeds", path()), "");
}

// Every line that has the name gets the new value; both lines of two_feeds_lines.dat show this.
// All other lines stay byte for byte, and an absent name is appended as name=value. Every line
// then ends in CR LF. The name is written trimmed but in the case given ("Feeds=a"). In the last
// case ő comes out as plain o and é as a single byte.
TEST_F(SettingsFileTest, WriteSettingRewritesInPlace) {
    struct Case {
        const char* fixture;
        const char* setting;
        QString value;
        QByteArray expected;
    };
    const Case cases[] = {
        {"two_feeds_lines.dat", " feeds ", "x,X", "feeds=x,X\r\nsysop=Anna\r\nfeeds=x,X\r\n"},
        {"foreign_lines.dat", "feeds", " spaced ",
         "[ZEFT]\r\nsysop = Anna Lee \r\nfeeds= spaced \r\njust a comment\r\n\r\nformula=a=b\r\n"},
        {"foreign_lines.dat", "new", "1",
         "[ZEFT]\r\nsysop = Anna Lee \r\nfeeds=http://a.example/,A\r\njust a comment\r\n\r\n"
         "formula=a=b\r\nnew=1\r\n"},
        // Lone CR line ends come back as CR LF, and the last line gets its line end.
        {"lone_cr_line_ends.dat", "feeds", "", "sysop=Anna\r\nfeeds=\r\nlast=1\r\n"},
        // A file edited with LF line ends keeps its other settings through a rewrite.
        {"lone_lf_line_ends.dat", "feeds", "b,B", "feeds=b,B\r\nsysop=Anna\r\n"},
        {"name_upper_case_with_spaces.dat", "Feeds", "a", "Feeds=a\r\n"},
        {"empty.dat", "feeds", "a", "feeds=a\r\n"},
        {"code_page_bytes.dat", "feeds", QStringLiteral("\u0151\u00e9,X"), "feeds=o\xe9,X\r\n"},
    };
    for (const Case& c : cases) {
        useFixture(c.fixture);
        EXPECT_TRUE(WriteSetting(QString::fromLatin1(c.setting), c.value, path())) << c.fixture;
        EXPECT_EQ(readFile(path()), c.expected) << c.fixture << " " << c.setting;
        // A successful write must also leave no scratch file beside the target.
        EXPECT_FALSE(QFile::exists(tempPath())) << c.fixture;
    }
}

TEST_F(SettingsFileTest, AByteOrderMarkFromAWindowsEditorIsSkippedAndNeverWritten) {
    // These three bytes are a UTF-8 byte order mark: reading skips them, and the rewrite must not
    // carry them over.
    const QByteArray bom = "\xEF\xBB\xBF";
    writeFile(path(), bom + "feeds=http://news.example.org/rss,NEWS\r\ntext=keep\r\n");
    EXPECT_EQ(ReadSetting("feeds", path()), "http://news.example.org/rss,NEWS");
    EXPECT_TRUE(WriteSetting("text", "new", path()));
    EXPECT_EQ(readFile(path()), "feeds=http://news.example.org/rss,NEWS\r\ntext=new\r\n");
}

TEST_F(SettingsFileTest, WriteSettingCreatesAMissingFile) {
    // With no file present, WriteSetting creates one that holds only this line, with the name
    // trimmed.
    EXPECT_TRUE(WriteSetting(" feeds ", "a,A;b,B", path()));
    EXPECT_EQ(readFile(path()), "feeds=a,A;b,B\r\n");
}

TEST_F(SettingsFileTest, WriteSettingWithoutNameOrPathWritesNothing) {
    // A blank name fails before the disk is touched, so no file comes into being; a blank path
    // fails as well.
    EXPECT_FALSE(WriteSetting("  ", "x", path()));
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(WriteSetting("feeds", "x", "  "));
}

TEST_F(SettingsFileTest, FailedWriteLeavesTheFileAsItWas) {
    useFixture("foreign_lines.dat");
    const QByteArray before = readFile(path());
    {
        // Another program holding the file locked: it cannot be read, so it is not replaced.
        FileHolder holder(path(), FileHolder::Kind::FcntlWrite);
        ASSERT_TRUE(holder.ok());
        // Inside this scope the lock makes the read fail, so the write returns false and the bytes
        // stay as they were. After the holder is destroyed, the same write succeeds and other
        // settings survive it.
        EXPECT_FALSE(WriteSetting("feeds", "x", path()));
        EXPECT_EQ(readFile(path()), before);
    }
    // The next write succeeds and leaves no scratch file behind.
    EXPECT_TRUE(WriteSetting("feeds", "x", path()));
    EXPECT_EQ(ReadSetting("feeds", path()), "x");
    EXPECT_EQ(ReadSetting("sysop", path()), " Anna Lee ");
    EXPECT_FALSE(QFile::exists(tempPath()));
}

TEST_F(SettingsFileTest, StaleScratchFileDoesNotLeakIntoTheRewrite) {
    useFixture("two_feeds_lines.dat");
    // A leftover scratch file with unrelated lines is planted first. The expected result holds
    // only the target's own lines, so the rewrite must start its scratch output empty rather than
    // add to what is there.
    writeFile(tempPath(), "half written\r\nfeeds=old;older;oldest\r\nmore and more\r\n");
    EXPECT_TRUE(WriteSetting("feeds", "new", path()));
    EXPECT_EQ(readFile(path()), "feeds=new\r\nsysop=Anna\r\nfeeds=new\r\n");
    EXPECT_FALSE(QFile::exists(tempPath()));
}

TEST_F(SettingsFileTest, RemoveEmptySettingsFileOnlyWithoutAnyValue) {
    struct Case {
        const char* fixture;
        bool removed;
    };
    // A file is removed only when no line carries a non-empty value. A name with nothing after
    // '=', an empty file and lines without '=' all count as empty. A value made of spaces counts
    // as a value, and so does any other setting that has one.
    const Case cases[] = {
        {"feeds_without_value.dat", true},         {"empty.dat", true},
        {"lines_without_equals.dat", true},        {"value_of_spaces.dat", false},
        {"foreign_setting_with_value.dat", false}, {"two_feeds_lines.dat", false},
    };
    for (const Case& c : cases) {
        useFixture(c.fixture);
        EXPECT_EQ(RemoveEmptySettingsFile(path()), c.removed) << c.fixture;
        EXPECT_EQ(QFile::exists(path()), !c.removed) << c.fixture;
    }
}

// A file that cannot be read is kept and the call returns false: a missing file, a blank path, and
// a locked file all give false.
TEST_F(SettingsFileTest, RemoveEmptySettingsFileKeepsWhatItCannotRead) {
    EXPECT_FALSE(RemoveEmptySettingsFile(path()));
    EXPECT_FALSE(RemoveEmptySettingsFile("   "));
    useFixture("feeds_without_value.dat");
    FileHolder holder(path(), FileHolder::Kind::FcntlWrite);
    ASSERT_TRUE(holder.ok());
    EXPECT_FALSE(RemoveEmptySettingsFile(path()));
    EXPECT_TRUE(QFile::exists(path()));
}

} // namespace
} // namespace zeft
