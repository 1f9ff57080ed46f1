/*
 * Tests how a SYSPATHS.CFG image is split into 40-character fields, how LoadSysPaths and
 * GetSysPathsCfg read the file from disk, and how GetNetEntry finds a key in NET.n under the data
 * directory. Several tests read or write the global SysPaths() record and runState(), so they
 * reset these values themselves. test::TempBbs provides a temporary BBS tree and its error log
 * lines. test::FileHolder holds a file locked as another program would. test::RecordedBoxes
 * captures any message box shown.
 */
#include "bbs/SysPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "common/FileUtils.h"
#include "common/RunState.h"
#include "support/TestSupport.h"

namespace zeft {
namespace {

// Ten distinct padded fields tie each accessor to one index: config is field 0, data field 2, temp
// field 6 and database field 7. Each decoded field is its input left-justified with spaces to 40
// characters.
TEST(SysPaths, EachUsedDirectoryComesFromItsOwnField) {
    QStringList fields;
    for (int i = 1; i <= 10; ++i)
        fields.append(QStringLiteral("  field%1  ").arg(i));
    const SysPathsRecord r = decodeSysPaths(test::TempBbs::sysPathsImage(fields));
    EXPECT_EQ(r.configPath(), fields.at(0).leftJustified(40, ' '));
    EXPECT_EQ(r.dataPath(), fields.at(2).leftJustified(40, ' '));
    EXPECT_EQ(r.tempPath(), fields.at(6).leftJustified(40, ' '));
    EXPECT_EQ(r.databasePath(), fields.at(7).leftJustified(40, ' '));
    // Every user sees the directory trimmed of its spaces.
    EXPECT_EQ(joinBbsPath(r.databasePath(), "NEWS.DAT"), "field8/NEWS.DAT");
}

// Fields that lie beyond the end of a short image come back empty rather than padded. A field cut
// off partway keeps the characters that are present.
TEST(SysPaths, AShortFileGivesEmptyFieldsBeyondItsEnd) {
    // 100 bytes: field 1 whole, field 2 whole, field 3 only its first 20 characters.
    const QByteArray image = QByteArray("CFG").leftJustified(40, ' ') + QByteArray(40, 'x') +
                             QByteArray("DATA").leftJustified(20, ' ');
    const SysPathsRecord r = decodeSysPaths(image);
    EXPECT_EQ(r.configPath().trimmed(), "CFG");
    EXPECT_EQ(r.dataPath().trimmed(), "DATA");
    // The temp field starts at 6 × 40 = 240 bytes, which is wholly past the 100-byte image, so it
    // decodes to an empty string.
    EXPECT_EQ(r.tempPath(), "");
    EXPECT_EQ(r.databasePath(), "");
}

// The empty temporary directory shows that LoadSysPaths looks only in the current directory. With
// no file there it returns false and writes no error log.
TEST(SysPaths, LoadReadsTheCurrentDirectoryOnly) {
    QTemporaryDir dir;
    test::ScopedCurrentDir cwd(dir.path());
    // Clears the shared record so that fields left by an earlier test cannot satisfy the checks
    // below.
    SysPaths() = SysPathsRecord{};
    EXPECT_FALSE(LoadSysPaths()); // the program must end without a word
    EXPECT_FALSE(QFile::exists(dir.filePath("QX7ERROR.LOG")));

    // The image puts "C" in field 0 and "M" in field 7, which the checks read back through
    // configPath and databasePath.
    test::writeFile(dir.filePath("SYSPATHS.CFG"),
                    test::TempBbs::sysPathsImage({"C", "", "D", "", "", "", "T", "M"}));
    EXPECT_TRUE(LoadSysPaths());
    EXPECT_EQ(SysPaths().configPath().trimmed(), "C");
    EXPECT_EQ(SysPaths().databasePath().trimmed(), "M");
    // Leaves the global record blank for the tests that follow.
    SysPaths() = SysPathsRecord{};
}

TEST(SysPaths, AFileHeldExclusivelyIsLoggedAndLeavesNoUsablePath) {
    test::TempBbs bbs;
    test::RecordedBoxes boxes;
    // Turns quiet mode off, so an empty box list shows that GetSysPathsCfg itself shows no box.
    runState().isQuiet = false;
    const QString path = bbs.root() + "/SYSPATHS.CFG";
    // Both an flock exclusive lock and an fcntl write lock must make the read fail and set
    // errorFlag.
    for (auto kind : {test::FileHolder::Kind::FlockExclusive, test::FileHolder::Kind::FcntlWrite}) {
        test::FileHolder holder(path, kind);
        ASSERT_TRUE(holder.ok());
        bool errorFlag = false;
        const SysPathsRecord r = GetSysPathsCfg(errorFlag);
        EXPECT_TRUE(errorFlag);
        // Zero-filled: a path built from it names no file, not one in the root directory.
        EXPECT_EQ(r.configPath(), QString(40, QChar(0)));
        QFile probe(joinBbsPath(r.configPath(), "DATABASE.CFG"));
        EXPECT_FALSE(probe.open(QIODevice::ReadWrite));
    }
    const QStringList lines = bbs.errorLogLines();
    // One logged line per lock kind, so two in all.
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains("  modBRKW GetSysPathsCfg - ")) << line.toStdString();
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// Each case writes a fresh NET.1. The cases show that the key matches regardless of letter case
// and surrounding spaces, that the first matching line wins, and that a bare key gives an empty
// value. The value is split at the first "=", only spaces are trimmed, and the final line needs no
// CR LF.
TEST(GetNetEntry, FindsTheKeyInNetOne) {
    struct Case {
        const char* name;
        QByteArray net1;
        QString key;
        QString expected;
    };
    const Case cases[] = {
        {"mixed case key, spaces around", "Name=x\r\n  SystemID =  42  \r\n", "systemid", "42"},
        {"key asked in any case with spaces", "systemid=7\r\n", "  SYSTEMID ", "7"},
        {"the first of two lines wins", "systemid=1\r\nsystemid=2\r\n", "systemid", "1"},
        {"a bare key has no value", "systemid\r\nsystemid=5\r\n", "systemid", ""},
        {"no such line", "name=Board\r\n", "systemid", ""},
        {"further = belong to the value", "systemid = a=b \r\n", "systemid", "a=b"},
        {"inner spaces and case stay", "motto= Read It  All \r\n", "MOTTO", "Read It  All"},
        {"last line without CR LF", "x=1\r\nsystemid=9", "systemid", "9"},
        {"tabs are not spaces", "systemid=\t3\r\n", "systemid", "\t3"},
    };
    for (const Case& c : cases) {
        test::TempBbs bbs;
        test::writeFile(bbs.dataDir() + "/NET.1", c.net1);
        // errorFlag starts true so the check can see GetNetEntry clear it on success.
        bool errorFlag = true;
        EXPECT_EQ(GetNetEntry(1, c.key, errorFlag), c.expected) << c.name;
        EXPECT_FALSE(errorFlag) << c.name;
        EXPECT_TRUE(bbs.errorLogLines().isEmpty()) << c.name;
    }
}

// A missing file, network numbers 0 and -1, and a blank key each give an empty answer, with no log
// line and errorFlag false.
TEST(GetNetEntry, AnswersEmptyWithoutAFileOrAValidQuestion) {
    test::TempBbs bbs;
    bool errorFlag = true;
    EXPECT_EQ(GetNetEntry(1, "systemid", errorFlag), "") << "NET.1 absent";
    EXPECT_FALSE(errorFlag);
    test::writeFile(bbs.dataDir() + "/NET.0", "systemid=5\r\n");
    test::writeFile(bbs.dataDir() + "/NET.-1", "systemid=5\r\n");
    test::writeFile(bbs.dataDir() + "/NET.12", "systemid=12\r\n");
    // NET.0 and NET.-1 do exist, so the empty answer comes from refusing the number, not from a
    // missing file.
    EXPECT_EQ(GetNetEntry(0, "systemid", errorFlag), "");
    EXPECT_EQ(GetNetEntry(-1, "systemid", errorFlag), "");
    EXPECT_EQ(GetNetEntry(12, "   ", errorFlag), "");
    // NET.12 is read, so numbers of two digits are accepted.
    EXPECT_EQ(GetNetEntry(12, "systemid", errorFlag), "12");
    EXPECT_TRUE(bbs.errorLogLines().isEmpty());
}

TEST(GetNetEntry, ReadsDirectoriesWrittenWithBackslashes) {
    test::TempBbs bbs;
    test::writeFile(bbs.dataDir() + "/NET.1", "systemid=0042\r\n");
    // The BBS writes its directories with backslashes, sometimes with one at the end.
    QString data = bbs.dataDir();
    data.replace('/', '\\');
    for (const QString& field : {data, data + "\\", "  " + data + "  "}) {
        // Field 2 is the data directory, stored padded to 40 characters as a decoded record holds
        // it.
        SysPaths().fields[2] = field.leftJustified(40, ' ');
        bool errorFlag = true;
        EXPECT_EQ(GetNetEntry(1, "systemid", errorFlag), "0042") << field.toStdString();
        EXPECT_FALSE(errorFlag);
    }
}

// An exclusive flock on NET.1 makes the read fail: the answer is empty, errorFlag is set, and one
// line is logged under modBRKW.
TEST(GetNetEntry, AFileHeldAgainstReadingIsLogged) {
    test::TempBbs bbs;
    const QString path = bbs.dataDir() + "/NET.1";
    test::writeFile(path, "systemid=42\r\n");
    test::FileHolder holder(path, test::FileHolder::Kind::FlockExclusive);
    ASSERT_TRUE(holder.ok());
    bool errorFlag = false;
    EXPECT_EQ(GetNetEntry(1, "systemid", errorFlag), "");
    EXPECT_TRUE(errorFlag);
    ASSERT_EQ(bbs.errorLogLines().size(), 1);
    EXPECT_TRUE(bbs.errorLogLines().at(0).contains("  modBRKW GetNetEntry - "));
}

} // namespace
} // namespace zeft
