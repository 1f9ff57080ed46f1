/*
 * Tests errorLogLine's layout and LogError's appending to a log file. A line holds the weekday,
 * ISO date and time, program name, "v" and version, two spaces, unit, procedure, " - " and
 * description. LogError writes each line in the code page and ends it with CR LF. TempBbs supplies
 * the log path, and FileHolder holds the log locked for one test.
 */
#include "common/ErrorLog.h"

#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace zeft {
namespace {

using test::FileHolder;
using test::readFile;
using test::TempBbs;
using test::writeFile;

// 2006-12-06 is a Wednesday, which is Qt day 3, so weekday() gives its short name in the system
// locale.
const QDateTime kWednesday(QDate(2006, 12, 6), QTime(14, 5, 9));

QString weekday() {
    return QLocale::system().dayName(3, QLocale::ShortFormat);
}

TEST(ErrorLogLine, HasTheBbsLayout) {
    const QString line =
        errorLogLine(QStringLiteral("GetUrl"), QStringLiteral("1.5.061206"),
                     QStringLiteral("modZEFT"), QStringLiteral("Permission denied"), kWednesday);
    EXPECT_EQ(line, weekday() + " 2006-12-06 14:05:09 " + programBaseName() +
                        " v1.5.061206  modZEFT GetUrl - Permission denied");
    if (QLocale::system().language() == QLocale::C ||
        QLocale::system().language() == QLocale::English) {
        EXPECT_TRUE(line.startsWith("Wed ")) << line.toStdString();
    }
    // The program name in each line is the base name of the running test executable.
    EXPECT_EQ(programBaseName(), "test_common");
}

// Only spaces are trimmed: tabs and CR LF stay. The version is not trimmed, so " 1.5 " gives "v
// 1.5 " followed by the two separating spaces.
TEST(ErrorLogLine, TrimsSpacesOfAllButTheVersion) {
    struct Case {
        const char* name;
        QString procedure, version, unit, description;
        QString tail;
    };
    const Case cases[] = {
        {"spaces around every field", "  GetSeqNum ", " 1.5 ", " modBRKW  ", "  Disk full  ",
         " v 1.5   modBRKW GetSeqNum - Disk full"},
        {"only spaces are trimmed", "\tProc", "1", "unit\t", "text\r\n",
         " v1  unit\t \tProc - text\r\n"},
        {"empty description", "Proc", "1", "unit", "", " v1  unit Proc - "},
    };
    const QString head = weekday() + " 2006-12-06 14:05:09 " + programBaseName();
    for (const Case& c : cases)
        EXPECT_EQ(
            errorLogLine(c.procedure, c.version, c.unit, c.description, kWednesday).toStdString(),
            (head + c.tail).toStdString())
            << c.name;
}

// é is written as byte 0xE9. Three CR LF lines split on LF give four pieces, the last of them
// empty.
TEST(LogError, AppendsLinesInTheCodePage) {
    TempBbs bbs;
    writeFile(bbs.errorLogPath(), "earlier line\r\n");
    LogError("First", "1.5.061206", "modZEFT", QString::fromUtf8("caf\u00e9"), "QX7ERROR.LOG");
    LogError("Second", "1.5.061206", "modBRKW", "two", "QX7ERROR.LOG");
    const QByteArray bytes = readFile(bbs.errorLogPath());
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 4) << bytes.toStdString();
    EXPECT_EQ(lines[0], "earlier line\r");
    EXPECT_TRUE(lines[1].endsWith("  modZEFT First - caf\xe9\r")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("  modBRKW Second - two\r")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "");
}

// A name that is empty or only spaces means QX7ERROR.LOG in the current directory, which is the
// log that TempBbs reads back.
TEST(LogError, EmptyNameMeansTheLogInTheCurrentDirectory) {
    for (const char* name : {"", "   "}) {
        TempBbs bbs;
        LogError("Proc", "1", "unit", "text", QString::fromLatin1(name));
        EXPECT_EQ(bbs.errorLogLines().size(), 1) << '"' << name << '"';
    }
}

// Neither a missing directory nor a locked log throws. No directory is created, and the locked
// file keeps its content.
TEST(LogError, LogThatCannotBeWrittenCostsOnlyTheLine) {
    TempBbs bbs;
    // A directory that is not there.
    LogError("Proc", "1", "unit", "text", bbs.root() + "/MISSING/QX7ERROR.LOG");
    EXPECT_FALSE(QDir(bbs.root() + "/MISSING").exists());
    // A log that another program has locked against writing.
    writeFile(bbs.errorLogPath(), "kept\r\n");
    {
        FileHolder holder(bbs.errorLogPath(), FileHolder::Kind::FlockExclusive);
        ASSERT_TRUE(holder.ok());
        LogError("Proc", "1", "unit", "text", "QX7ERROR.LOG");
    }
    EXPECT_EQ(readFile(bbs.errorLogPath()), "kept\r\n");
}

} // namespace
} // namespace zeft
