/*
 * Tests AddToDatabase, which rebuilds a BBS message database from a channel's item table. It
 * writes one header per item to NEWS.DAT and the chained texts to NEWS.BIN, advances the DBSEQ.DAT
 * counter, sets the channel title in matching DATABASE.CFG records, and resets low read pointers
 * in the .QSC. The fixture gives each test a temporary BBS with a fixed clock and recorded message
 * boxes. setRebuildProbe injects actions or throws at named RebuildPoints, so the tests can check
 * that a lock or failure at each step leaves the old database whole. Further tests cover name
 * validation, stale and symlinked temporary files, unique scratch names, and RepairDatabase after
 * an interrupted replacement.
 */
#include "bbs/DatabaseRebuild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <memory>

#include <gtest/gtest.h>

#include "RebuildTestSupport.h"
#include "bbs/MessageText.h"
#include "common/CodePage.h"
#include "common/RunState.h"
#include "support/WrittenDatabase.h"

namespace zeft {
namespace {

using namespace zeft::test;

// A temporary BBS standing at the standard moment, with a message counter at 41 and network
// id 0042. Boxes are recorded and quiet mode is off, so every report is seen.
class RebuildTest : public ::testing::Test {
protected:
    // The counter holds the last number used, so the first message gets 42. SystemID "0042"
    // appears as "42" in each header.
    void SetUp() override {
        runState().isQuiet = false;
        writeFile(bbs.dataDir() + "/DBSEQ.DAT", le32(41));
        writeFile(bbs.dataDir() + "/NET.1", "SystemID = 0042\r\n");
    }
    // Clears any probe a test installed so that its hook cannot fire in a later test.
    void TearDown() override { setRebuildProbe({}); }

    QString msgs(const QString& file) const { return bbs.databaseDir() + "/" + file; }
    QByteArray dat() const { return readFile(msgs("NEWS.DAT")); }
    QByteArray bin() const { return readFile(msgs("NEWS.BIN")); }
    QList<WrittenMessage> written() const { return readWritten(dat(), bin()); }
    QStringList files(const QString& dir) const {
        // The list is sorted by name and includes directories, so a directory left where a file
        // should be shows up in the comparisons.
        return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    // An old database the BBS wrote earlier.
    void writeOldDatabase() {
        // Two headers' worth of bytes from a fixed seed, so expectOldDatabase can rebuild the same
        // bytes and compare them.
        writeFile(msgs("NEWS.DAT"), scrambledBytes(kHeaderSize * 2, 77));
        writeFile(msgs("NEWS.BIN"), "old texts, old texts");
    }
    // Checks that both files keep their old bytes, that nothing else stands in the database
    // directory, and that the scratch directory is empty.
    void expectOldDatabase(const char* why) {
        EXPECT_EQ(dat(), scrambledBytes(kHeaderSize * 2, 77)) << why;
        EXPECT_EQ(bin(), "old texts, old texts") << why;
        EXPECT_EQ(files(bbs.databaseDir()), QStringList({"NEWS.BIN", "NEWS.DAT"})) << why;
        EXPECT_TRUE(files(bbs.tempDir()).isEmpty()) << why;
    }
    // The first little-endian 32-bit value of DBSEQ.DAT, the last message number taken.
    qint32 counter() const { return readLe32(readFile(bbs.dataDir() + "/DBSEQ.DAT"), 0); }

    TempBbs bbs;
    FixedClock clock{standardMoment()};
    RecordedBoxes boxes;
};

// Only the first item has a link and a date; the other two test the lines left out of the text.
const QList<Item> kThreeItems = {
    {"A", "http://example.com/a", "Mon, 11 Dec 2006 10:00:00 GMT", "first"},
    {"B", "", "", "second"},
    {"C", "", "", "third"},
};

// Items are written last first, so C, B, A get 42, 43, 44. Each text offset is 1-based and follows
// the one before it: with text lengths L0 and L1, the offsets are 1, 1+L0 and 1+L0+L1.
TEST_F(RebuildTest, WritesTheLastItemFirstWithChainedTexts) {
    // The name " News" is trimmed and upper-cased into NEWS for the file names and the header.
    EXPECT_TRUE(AddToDatabase(" News", makeTable("Channel", "", kThreeItems)));
    const QList<WrittenMessage> m = written();
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(dat().size(), 3 * kHeaderSize);
    const char* subjects[] = {"C", "B", "A"};
    qint32 nextOffset = 1;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m[i].subject, padded(subjects[i], 64));
        EXPECT_EQ(m[i].seqNum, 42 + i) << "numbers are taken in file order";
        EXPECT_EQ(m[i].textOffset, nextOffset);
        nextOffset += m[i].textLength;
        EXPECT_EQ(m[i].field1, 1);
        EXPECT_EQ(m[i].authorName, padded("ZEFT", 40));
        EXPECT_EQ(m[i].systemId, padded("42", 80));
        EXPECT_EQ(m[i].timeStamp, kStandardStamp);
        EXPECT_EQ(m[i].databaseName, padded("NEWS", 8));
        EXPECT_TRUE(m[i].text.contains("Title: " + QByteArray(subjects[i]) + "\r\n"));
    }
    EXPECT_EQ(bin().size(), nextOffset - 1) << "the .BIN holds the texts and nothing else";
    EXPECT_EQ(counter(), 44);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_TRUE(bbs.errorLogLines().isEmpty());
    EXPECT_TRUE(files(bbs.tempDir()).isEmpty()) << "scratch files are removed";
    EXPECT_EQ(files(bbs.databaseDir()), QStringList({"NEWS.BIN", "NEWS.DAT"}));
}

TEST_F(RebuildTest, WritesTheMessageTextLineByLine) {
    // The title is 19 units of "abcd " plus "abcde", which makes 100 characters. That is long
    // enough to be cut in the 64-byte subject and wrapped in the text.
    const QString longTitle = QString("abcd ").repeated(19) + "abcde"; // 100 characters
    struct Case {
        const char* name;
        QString channelLink;
        Item item;
        QByteArray text;
        QByteArray subject;
    };
    // The cases show what the text does with its input: entities are decoded and tags stripped, a
    // link of spaces drops its line, a link of markup only keeps an empty "Feed Link:" line, and
    // description lines are trimmed. The long title breaks after the fourteenth "abcd " unit, with
    // the trailing space kept.
    const Case cases[] = {
        {"every line present",
         "http://example.com/",
         {"First <b>story</b>", "http://example.com/1", "Mon, 11 Dec 2006 10:00:00 GMT",
          "<p>One &amp; two</p>"},
         "Feed: Demo & Co\r\nFeed Link: http://example.com/\r\n---\r\n\r\n"
         "Title: First story\r\n\r\n"
         "Date: Mon, 11 Dec 2006 10:00:00 GMT\r\nLink: http://example.com/1\r\n\r\n"
         "One & two\r\n\r\n---\r\nZEFT v1.5.061206\r\n",
         padded("First story", 64)},
        {"no links, no date, no description",
         "   ",
         {"Plain", " ", "", ""},
         "Feed: Demo & Co\r\n---\r\n\r\nTitle: Plain\r\n\r\n\r\n\r\n\r\n---\r\n"
         "ZEFT v1.5.061206\r\n",
         padded("Plain", 64)},
        {"a link of markup only keeps its label",
         "<b></b>",
         {"T", "", "", "\r\n  \r\n  text  \r\n"},
         "Feed: Demo & Co\r\nFeed Link: \r\n---\r\n\r\nTitle: T\r\n\r\n\r\ntext\r\n\r\n---\r\n"
         "ZEFT v1.5.061206\r\n",
         padded("T", 64)},
        {"a long title is cut in the header and wrapped in the text",
         "",
         {longTitle, "", "", "x"},
         "Feed: Demo & Co\r\n---\r\n\r\nTitle: " + QString("abcd ").repeated(14).toLatin1() +
             "\r\nabcd abcd abcd abcd abcd abcde\r\n\r\n\r\nx\r\n\r\n---\r\nZEFT v1.5.061206\r\n",
         longTitle.left(64).toLatin1()},
    };
    // Every case rebuilds the same database, and written() still holds one message, so a rebuild
    // replaces the old messages rather than appending to them.
    for (const Case& c : cases) {
        ASSERT_TRUE(AddToDatabase("NEWS", makeTable("Demo &amp; Co", c.channelLink, {c.item})))
            << c.name;
        const QList<WrittenMessage> m = written();
        ASSERT_EQ(m.size(), 1) << c.name;
        EXPECT_EQ(m[0].text, c.text) << c.name;
        EXPECT_EQ(m[0].textLength, c.text.size()) << c.name;
        EXPECT_EQ(m[0].subject, c.subject) << c.name;
    }
}

// A message is encoded and written a stretch at a time, and the header takes the start of the
// title and date: the bytes are those of the whole text encoded at once, wherever a stretch ends
// (here inside runs of characters beyond the basic plane, one unit apart) and however many
// zero-width characters stand before the header's text.
TEST_F(RebuildTest, LargeTextsAreWrittenInStretchesAsTheyWouldBeWhole) {
    // U+1F600 takes two UTF-16 units in a QString, so a stretch boundary can fall between the two
    // halves of a character.
    const QString beyondPlane = QString::fromUcs4(U"\U0001F600");
    const QString zeroWidth(300, QChar(0x200B));
    // The optional "a" shifts every surrogate pair by one unit, so each possible boundary position
    // is tried.
    for (const QString& lead : {QString(), QStringLiteral("a")}) {
        const QList<Item> items = {{zeroWidth + "Harbour news " + beyondPlane.repeated(40),
                                    "http://example.com/1",
                                    zeroWidth + "Mon, 11 Dec 2006 10:00:00 GMT",
                                    lead + beyondPlane.repeated(600'000) + " end"}};
        // The reference is the whole text encoded in one call; the stretched write must produce
        // the same bytes.
        const QByteArray expected =
            encodeCodePage(buildMessageText(makeTable("Channel", "", items), 1));
        ASSERT_TRUE(AddToDatabase("NEWS", makeTable("Channel", "", items)));
        const QList<WrittenMessage> m = written();
        ASSERT_EQ(m.size(), 1);
        // EXPECT_TRUE on == reports a mismatch without printing both multi-megabyte arrays, as
        // EXPECT_EQ would.
        EXPECT_TRUE(m[0].text == expected) << "lead \"" << lead.toStdString() << '"';
        // The header fields hold the start of the encoded title and date, padded or cut to 64 and
        // 40 bytes, despite the 300 zero-width characters in front.
        EXPECT_EQ(m[0].subject, padded(encodeCodePage(items[0].title).constData(), 64));
        EXPECT_EQ(m[0].dateText, padded(encodeCodePage(items[0].date).constData(), 40));
    }
}

TEST_F(RebuildTest, DateTextIsTheItemDateUnlessAltDate) {
    // The expected "now" is the fixed standard moment in the system locale's short names. Day 1 is
    // Monday, which is what 11 December 2006 was.
    const QLocale locale = QLocale::system();
    const QByteArray now = (locale.dayName(1, QLocale::ShortFormat) + " " +
                            locale.monthName(12, QLocale::ShortFormat) + " 11, 2006 14:05:09 +0100")
                               .toLatin1();
    // The dated item's date carries an entity and surrounding spaces; it is expected decoded and
    // trimmed.
    const QList<Item> items = {{"dated", "", "  Tue, 05 Dec 2006 &amp; more ", "d"},
                               {"undated", "", "", "u"}};
    struct Case {
        const char* name;
        bool altDate;
        QByteArray datedText;
    };
    const Case cases[] = {
        {"AltDate unchecked", false, "Tue, 05 Dec 2006 & more"},
        {"AltDate checked", true, now},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(
            AddToDatabase("NEWS", makeTable("Channel", "", items), RebuildOptions{c.altDate}))
            << c.name;
        const QList<WrittenMessage> m = written();
        ASSERT_EQ(m.size(), 2) << c.name;
        // Item order is reversed, so m[0] is the undated item. Its header date falls back to the
        // current time whatever the AltDate setting.
        EXPECT_EQ(m[0].subject, padded("undated", 64)) << c.name;
        EXPECT_EQ(m[0].dateText, padded(now.constData(), 40)) << c.name;
        EXPECT_EQ(m[1].dateText, padded(c.datedText.constData(), 40)) << c.name;
        // The text keeps the item's own date either way.
        EXPECT_TRUE(m[1].text.contains("\r\nDate: Tue, 05 Dec 2006 & more\r\n")) << c.name;
        // An item without a date gets no "Date:" line in its text.
        EXPECT_FALSE(m[0].text.contains("Date: ")) << c.name;
    }
}

// Each DATABASE.CFG record is 131 bytes, with the title at offset 40 and 32 bytes long. Records
// named "news", "NEWS" and " NEWS" match the database name, while "NEWSX" and "OTHER" do not.
TEST_F(RebuildTest, SetsTheTitleOfEveryMatchingDatabaseListRecord) {
    const QByteArray records[] = {
        cfgRecord("news", "Old one", 1),   cfgRecord("OTHER", "Other", 2),
        cfgRecord("NEWS", "Old two", 3),   cfgRecord(" NEWS", "Old three", 4),
        cfgRecord("NEWSX", "Not this", 5),
    };
    QByteArray cfg;
    for (const QByteArray& r : records)
        cfg += r;
    // A partial record at the end must be left byte for byte as it was.
    const QByteArray tail = scrambledBytes(38, 3); // not a whole record: never touched
    writeFile(bbs.configDir() + "/DATABASE.CFG", cfg + tail);

    // The raw channel title goes in, neither cleaned nor trimmed, cut at 32 bytes.
    const QString title = " Tom &amp; <b>Jerry</b> and many more friends";
    // The name " News " becomes NEWS after trimming and upper-casing.
    EXPECT_TRUE(AddToDatabase(" News ", makeTable(title, "", {{"item", "", "", ""}})));
    const QByteArray after = readFile(bbs.configDir() + "/DATABASE.CFG");
    ASSERT_EQ(after.size(), cfg.size() + 38);
    // The cut title still contains "&amp;" and "<b>", which shows the raw title is stored.
    const QByteArray newTitle = title.left(32).toLatin1();
    for (int r = 0; r < 5; ++r) {
        const bool matches = r == 0 || r == 2 || r == 3;
        QByteArray expected = records[r];
        if (matches)
            expected.replace(40, 32, newTitle);
        EXPECT_EQ(after.mid(r * 131, 131), expected) << "record " << r + 1;
    }
    EXPECT_EQ(after.right(38), tail);
    EXPECT_TRUE(QFile::exists(msgs("NEWS.DAT")));
    EXPECT_TRUE(QFile::exists(msgs("NEWS.BIN")));
}

TEST_F(RebuildTest, CreatesAMissingDatabaseListAndUsesTheWholeLongName) {
    ASSERT_FALSE(QFile::exists(bbs.configDir() + "/DATABASE.CFG"));
    // With no DATABASE.CFG present, an empty one is created. The files take the whole name,
    // LONGNAME12.DAT, while the header's 8-byte field gets "LONGNAME".
    EXPECT_TRUE(AddToDatabase("longname12", makeTable("Channel", "", {{"x", "", "", ""}})));
    EXPECT_TRUE(QFile::exists(bbs.configDir() + "/DATABASE.CFG"));
    EXPECT_EQ(readFile(bbs.configDir() + "/DATABASE.CFG").size(), 0);
    const QList<WrittenMessage> m = readWritten(bbs.databaseDir(), "LONGNAME12");
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].databaseName, "LONGNAME");
}

// Each 32-bit value below 32760, including -1, becomes 0, while 32760 and 40000 are kept. The
// trailing two bytes, which do not make a whole value, are left as they are.
TEST_F(RebuildTest, ResetsReadPointersBelow32760) {
    const QByteArray qsc = le32(0) + le32(5) + le32(32759) + le32(32760) + le32(40000) + le32(-1) +
                           QByteArray("\x07\x07", 2);
    writeFile(msgs("NEWS.QSC"), qsc);
    EXPECT_TRUE(AddToDatabase("NEWS", makeTable("Channel", "", {{"x", "", "", ""}})));
    EXPECT_EQ(readFile(msgs("NEWS.QSC")), le32(0) + le32(0) + le32(0) + le32(32760) + le32(40000) +
                                              le32(0) + QByteArray("\x07\x07", 2));
    EXPECT_TRUE(boxes.texts().isEmpty());

    // Without a .QSC the rebuild succeeds and creates none.
    ASSERT_TRUE(QFile::remove(msgs("NEWS.QSC")));
    EXPECT_TRUE(AddToDatabase("NEWS", makeTable("Channel", "", {{"x", "", "", ""}})));
    EXPECT_FALSE(QFile::exists(msgs("NEWS.QSC")));
}

// The file holds 32767 values alternating 12 and 32760. The last value, at index 32766, is 12 and
// is still reset. After it, an Overflow is both boxed and logged, yet the rebuild returns true.
TEST_F(RebuildTest, ReadPointerCounterOverflowsAfterTheLastValue) {
    QByteArray qsc;
    for (int i = 0; i < 32767; ++i)
        qsc += le32(i % 2 == 0 ? 12 : 32760);
    writeFile(msgs("NEWS.QSC"), qsc);
    EXPECT_TRUE(AddToDatabase("NEWS", makeTable("Channel", "", {{"x", "", "", ""}})));
    const QByteArray after = readFile(msgs("NEWS.QSC"));
    EXPECT_EQ(readLe32(after, 0), 0);
    EXPECT_EQ(readLe32(after, 4), 32760);
    EXPECT_EQ(readLe32(after, 32766 * 4), 0)
        << "the last value is reset before the counter overflows";
    EXPECT_EQ(boxes.texts(), QStringList({"Err: UpdatePointers\r\nOverflow"}));
    ASSERT_EQ(bbs.errorLogLines().size(), 1);
    EXPECT_TRUE(bbs.errorLogLines().at(0).endsWith("  modZEFT UpdatePointers - Overflow"));
}

// A title of spaces yields no message and uses no number, so two messages take 42 and 43 and the
// counter ends at 43.
TEST_F(RebuildTest, RowsWithoutTitleGiveNoMessageAndNoNumber) {
    EXPECT_TRUE(AddToDatabase(
        "NEWS", makeTable("Channel", "",
                          {{"one", "", "", ""}, {"  ", "l", "d", "desc"}, {"three", "", "", ""}})));
    const QList<WrittenMessage> m = written();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].subject, padded("three", 64));
    EXPECT_EQ(m[0].seqNum, 42);
    EXPECT_EQ(m[1].seqNum, 43);
    EXPECT_EQ(counter(), 43);

    // Nothing but empty titles: an empty database.
    writeOldDatabase();
    EXPECT_TRUE(AddToDatabase("NEWS", makeTable("Channel", "", {{"", "", "", "x"}})));
    EXPECT_EQ(dat().size(), 0);
    EXPECT_EQ(bin().size(), 0);
    EXPECT_TRUE(QFile::exists(msgs("NEWS.DAT")));
}

// Each of these tables makes the rebuild return false without a box or log line, and nothing
// changes, not even the counter or the config title.
TEST_F(RebuildTest, GivesUpQuietlyWithoutItemsOrChannelTitle) {
    writeOldDatabase();
    const QByteArray cfg = cfgRecord("NEWS", "Old", 1);
    writeFile(bbs.configDir() + "/DATABASE.CFG", cfg);
    struct Case {
        const char* name;
        ItemTable table;
    };
    const Case cases[] = {
        {"no item rows", makeTable("Channel", "", {})},
        {"channel title of spaces", makeTable("   ", "", {{"x", "", "", ""}})},
        {"empty channel title", makeTable("", "", {{"x", "", "", ""}})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(AddToDatabase("NEWS", c.table)) << c.name;
        expectOldDatabase(c.name);
        EXPECT_EQ(readFile(bbs.configDir() + "/DATABASE.CFG"), cfg) << c.name;
        EXPECT_EQ(counter(), 41) << c.name;
    }
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_TRUE(bbs.errorLogLines().isEmpty());
}

// Being merely open counts as held, as well as being locked. A held DATABASE.CFG blocks the title
// change too, and none of these cases is reported.
TEST_F(RebuildTest, AFileHeldBeforeTheBuildLeavesEverything) {
    writeOldDatabase();
    const QByteArray cfg = cfgRecord("NEWS", "Old", 1);
    writeFile(bbs.configDir() + "/DATABASE.CFG", cfg);
    struct Case {
        const char* name;
        QString path;
        FileHolder::Kind kind;
    };
    const Case cases[] = {
        {".DAT open for reading and writing", msgs("NEWS.DAT"), FileHolder::Kind::OpenReadWrite},
        {".DAT locked", msgs("NEWS.DAT"), FileHolder::Kind::FlockExclusive},
        {".BIN open for reading", msgs("NEWS.BIN"), FileHolder::Kind::OpenRead},
        {"DATABASE.CFG locked", bbs.configDir() + "/DATABASE.CFG", FileHolder::Kind::FcntlWrite},
    };
    for (const Case& c : cases) {
        FileHolder holder(c.path, c.kind);
        ASSERT_TRUE(holder.ok()) << c.name;
        EXPECT_FALSE(AddToDatabase("NEWS", makeTable("New", "", kThreeItems))) << c.name;
        expectOldDatabase(c.name);
        EXPECT_EQ(readFile(bbs.configDir() + "/DATABASE.CFG"), cfg) << c.name;
        EXPECT_EQ(counter(), 41) << c.name;
    }
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_TRUE(bbs.errorLogLines().isEmpty());
}

// The probe locks NEWS.DAT after the scratch files are written, so the check before replacing
// finds it. The title set earlier in DATABASE.CFG stays.
TEST_F(RebuildTest, ALockTakenDuringTheBuildKeepsTheOldFiles) {
    writeOldDatabase();
    writeFile(bbs.configDir() + "/DATABASE.CFG", cfgRecord("NEWS", "Old", 1));
    std::unique_ptr<FileHolder> holder;
    setRebuildProbe([&](RebuildPoint point) {
        if (point == RebuildPoint::ScratchWritten)
            holder = std::make_unique<FileHolder>(msgs("NEWS.DAT"), FileHolder::Kind::FcntlWrite);
    });
    EXPECT_FALSE(AddToDatabase("NEWS", makeTable("New title", "", kThreeItems)));
    ASSERT_TRUE(holder && holder->ok());
    expectOldDatabase("lock between the two tests");
    EXPECT_EQ(listedDatabases(readFile(bbs.configDir() + "/DATABASE.CFG")).value(0).title,
              padded("New title", 32))
        << "the title is set before the build";
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_TRUE(bbs.errorLogLines().isEmpty());
}

// A failure is injected in turn at each copy and rename step. Each time, the old files come back
// and the error is shown as both a box and a log line. Boxes accumulate across iterations, so only
// the last entry is checked.
TEST_F(RebuildTest, AFailureOnTheWayLeavesTheOldDatabaseWhole) {
    for (RebuildPoint failing : {RebuildPoint::CopyDat, RebuildPoint::CopyBin,
                                 RebuildPoint::RenameDat, RebuildPoint::RenameBin}) {
        const int step = int(failing);
        writeOldDatabase();
        setRebuildProbe([&](RebuildPoint point) {
            if (point == failing)
                throw ZeftError("Disk full");
        });
        EXPECT_FALSE(AddToDatabase("NEWS", makeTable("New", "", kThreeItems))) << step;
        expectOldDatabase("failure injected");
        EXPECT_EQ(boxes.texts().value(boxes.texts().size() - 1), "Err: AddToDatabase\r\nDisk full")
            << step;
        EXPECT_TRUE(bbs.errorLogLines()
                        .value(bbs.errorLogLines().size() - 1)
                        .endsWith("  modZEFT AddToDatabase - Disk full"))
            << step;
    }
    // Clears the loop's probe, which refers to the loop variable by reference.
    setRebuildProbe({});
    // And a database without an old .DAT is left without one.
    ASSERT_TRUE(QFile::remove(msgs("NEWS.DAT")));
    setRebuildProbe([](RebuildPoint point) {
        if (point == RebuildPoint::RenameBin)
            throw ZeftError("Disk full");
    });
    // The .DAT already renamed into place is removed again, because no old .DAT existed to
    // restore.
    EXPECT_FALSE(AddToDatabase("NEWS", makeTable("New", "", kThreeItems)));
    EXPECT_EQ(files(bbs.databaseDir()), QStringList({"NEWS.BIN"}));
    EXPECT_EQ(bin(), "old texts, old texts");
}

TEST_F(RebuildTest, RealFailuresOfCopyAndRenameLeaveTheOldDatabaseWhole) {
    // The new .DAT cannot be created: a directory stands where it would go.
    writeOldDatabase();
    // A directory at the new .DAT's temporary name makes its creation fail.
    ASSERT_TRUE(QDir(bbs.databaseDir()).mkdir("NEWS.DAT.ZEFTNEW"));
    EXPECT_FALSE(AddToDatabase("NEWS", makeTable("New", "", kThreeItems)));
    EXPECT_EQ(dat(), scrambledBytes(kHeaderSize * 2, 77));
    EXPECT_EQ(bin(), "old texts, old texts");
    EXPECT_EQ(boxes.texts().size(), 1);
    ASSERT_TRUE(QDir(bbs.databaseDir()).rmdir("NEWS.DAT.ZEFTNEW"));

    // The .BIN cannot be replaced after the .DAT was: the old .DAT comes back.
    ASSERT_TRUE(QFile::remove(msgs("NEWS.BIN")));
    // A non-empty directory at NEWS.BIN makes the second rename fail after the .DAT was replaced,
    // so the restore path is exercised.
    ASSERT_TRUE(QDir(bbs.databaseDir()).mkpath("NEWS.BIN/inside"));
    EXPECT_FALSE(AddToDatabase("NEWS", makeTable("New", "", kThreeItems)));
    EXPECT_EQ(dat(), scrambledBytes(kHeaderSize * 2, 77));
    EXPECT_EQ(files(bbs.databaseDir()), QStringList({"NEWS.BIN", "NEWS.DAT"}));
    // The box count is cumulative; this second failure adds one more.
    EXPECT_EQ(boxes.texts().size(), 2);
    EXPECT_TRUE(files(bbs.tempDir()).isEmpty());
}

// The title is written before the scratch directory is needed, so it stays even though the build
// fails. The message carries the system's description, and no number is taken.
TEST_F(RebuildTest, MissingScratchDirectoryIsReportedAfterTheTitle) {
    writeOldDatabase();
    writeFile(bbs.configDir() + "/DATABASE.CFG", cfgRecord("NEWS", "Old", 1));
    ASSERT_TRUE(QDir(bbs.tempDir()).removeRecursively());
    EXPECT_FALSE(AddToDatabase("NEWS", makeTable("New title", "", kThreeItems)));
    EXPECT_EQ(dat(), scrambledBytes(kHeaderSize * 2, 77));
    EXPECT_EQ(bin(), "old texts, old texts");
    EXPECT_EQ(listedDatabases(readFile(bbs.configDir() + "/DATABASE.CFG")).value(0).title,
              padded("New title", 32));
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().at(0).startsWith("Err: AddToDatabase\r\n"));
    EXPECT_GT(boxes.texts().at(0).size(), QString("Err: AddToDatabase\r\n").size())
        << "the box carries the system's description";
    ASSERT_EQ(bbs.errorLogLines().size(), 1);
    EXPECT_TRUE(bbs.errorLogLines().at(0).contains("  modZEFT AddToDatabase - "));
    EXPECT_EQ(counter(), 41);
}

TEST_F(RebuildTest, AStampBeyond2038IsReportedBeforeANumberIsTaken) {
    writeOldDatabase();
    // 20 January 2038 is past the largest signed 32-bit count of seconds since 1970.
    FixedClock late(QDateTime(QDate(2038, 1, 20), QTime(0, 0), QTimeZone(0)));
    EXPECT_FALSE(AddToDatabase("NEWS", makeTable("New", "", kThreeItems)));
    expectOldDatabase("2038");
    EXPECT_EQ(boxes.texts(), QStringList({"Err: AddToDatabase\r\nOverflow"}));
    // The counter stays at 41, so the stamp is checked before a number is taken.
    EXPECT_EQ(counter(), 41);
}

// In quiet mode the error still reaches the log, but no box is shown.
TEST_F(RebuildTest, QuietModeLogsWithoutABox) {
    runState().isQuiet = true;
    ASSERT_TRUE(QDir(bbs.tempDir()).removeRecursively());
    EXPECT_FALSE(AddToDatabase("NEWS", makeTable("New", "", kThreeItems)));
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(bbs.errorLogLines().size(), 1);
}

// Each invalid name is refused with a box that quotes it, before any file is touched. The
// left-over scratch file and another database's QUOTES.DAT.ZEFTOLD survive, which shows the name
// is never used as a wildcard.
TEST_F(RebuildTest, RefusesAnInvalidDatabaseNameBeforeTouchingAnything) {
    const QByteArray cfg = cfgRecord("        ", "Blank name", 1);
    writeFile(bbs.configDir() + "/DATABASE.CFG", cfg);
    writeFile(bbs.tempDir() + "/ZEFTTEMP.DAT", "left from before");
    // Another database's file that a name taken as a pattern ("Q*") would reach.
    writeFile(msgs("QUOTES.DAT.ZEFTOLD"), "kept aside by another rebuild");
    const QString names[] = {
        "",      "   ",      ".",      "..",     " .. ",
        "a/b",   "..\\NEWS", "C:NEWS", "NE\tWS", QString("NE") + QChar(0) + "WS",
        "/etc",  "NEW?",     "*",      "Q*",     "[NQ]*",
        "NE WS", "NEWS.DAT", "A|B",    "A<B>",   "A\"B",
        "A;B",   "A,B",      "A=B",    "A+B"};
    for (const QString& name : names) {
        const std::string shown = name.toStdString();
        RecordedBoxes shownNow;
        EXPECT_FALSE(AddToDatabase(name, makeTable("Channel", "", kThreeItems))) << shown;
        EXPECT_EQ(shownNow.texts(), QStringList({"Err: AddToDatabase\r\nThe database name \"" +
                                                 name + "\" is invalid."}))
            << shown;
        EXPECT_EQ(readFile(bbs.configDir() + "/DATABASE.CFG"), cfg) << shown;
        EXPECT_EQ(files(bbs.databaseDir()), QStringList({"QUOTES.DAT.ZEFTOLD"})) << shown;
        EXPECT_EQ(files(bbs.tempDir()), QStringList({"ZEFTTEMP.DAT"})) << shown;
        EXPECT_EQ(counter(), 41) << shown;
    }
    // One log line per refused name.
    EXPECT_EQ(bbs.errorLogLines().size(), std::size(names));
}

// Only this database's temporaries and the scratch files are removed; OTHER.DAT.ZEFTNEW stays.
TEST_F(RebuildTest, RemovesTemporariesLeftByAStoppedRun) {
    writeOldDatabase();
    for (const char* stale : {"NEWS.DAT.ZEFTNEW", "NEWS.BIN.ZEFTNEW", "NEWS.DAT.ZEFTOLD"})
        writeFile(msgs(stale), "stale");
    writeFile(msgs("OTHER.DAT.ZEFTNEW"), "another database's business");
    writeFile(bbs.tempDir() + "/ZEFTTEMP.BIN", "stale scratch text");
    EXPECT_TRUE(AddToDatabase("NEWS", makeTable("New", "", kThreeItems)));
    EXPECT_EQ(files(bbs.databaseDir()), QStringList({"NEWS.BIN", "NEWS.DAT", "OTHER.DAT.ZEFTNEW"}));
    EXPECT_EQ(written().size(), 3);
    EXPECT_FALSE(bin().contains("stale"));
    EXPECT_TRUE(files(bbs.tempDir()).isEmpty());
}

// These names, with punctuation, are accepted by isValidDatabaseName.
TEST_F(RebuildTest, NamesTheBbsAllowsInAStemAreValid) {
    for (const char* name : {"NEWS", "news", "A1", "NEWS_2", "NEWS-2", "A$B", "A!B", "#1", "A@B",
                             "{A}", "A~1", "A'B", "A(B)", "A%B", "A&B", "A^B"}) {
        EXPECT_TRUE(isValidDatabaseName(name)) << name;
    }
}

// A symlink at any scratch or temporary name is replaced or removed, never written through. An
// existing target keeps its content, and a missing target is not created.
TEST_F(RebuildTest, LinksAtScratchAndTemporaryNamesAreRemovedNotFollowed) {
    const QString outside = bbs.root() + "/OUTSIDE";
    ASSERT_TRUE(QDir().mkpath(outside));
    struct Case {
        const char* name;
        QString link;
        bool targetExists;
    };
    const Case cases[] = {
        {"dangling scratch .DAT", bbs.tempDir() + "/ZEFTTEMP.DAT", false},
        {"scratch .BIN to a file", bbs.tempDir() + "/ZEFTTEMP.BIN", true},
        {"dangling new .DAT", msgs("NEWS.DAT.ZEFTNEW"), false},
        {"new .DAT to a file", msgs("NEWS.DAT.ZEFTNEW"), true},
        {"dangling new .BIN", msgs("NEWS.BIN.ZEFTNEW"), false},
        {"kept .DAT to a file", msgs("NEWS.DAT.ZEFTOLD"), true},
    };
    for (const Case& c : cases) {
        writeOldDatabase();
        const QString target = outside + "/TARGET";
        // Each case starts without a target, so targetExists alone decides whether it exists.
        QFile::remove(target);
        if (c.targetExists)
            writeFile(target, "not the BBS's");
        ASSERT_TRUE(QFile::link(target, c.link)) << c.name;

        EXPECT_TRUE(AddToDatabase("NEWS", makeTable("New", "", kThreeItems))) << c.name;

        EXPECT_FALSE(QFileInfo(c.link).isSymLink()) << c.name;
        EXPECT_EQ(QFileInfo::exists(target), c.targetExists) << c.name;
        if (c.targetExists) {
            EXPECT_EQ(readFile(target), "not the BBS's") << c.name;
        }
        for (const char* file : {"NEWS.DAT", "NEWS.BIN"}) {
            EXPECT_FALSE(QFileInfo(msgs(file)).isSymLink()) << c.name << " " << file;
            EXPECT_TRUE(QFileInfo(msgs(file)).isFile()) << c.name << " " << file;
        }
        EXPECT_EQ(written().size(), 3) << c.name;
        EXPECT_EQ(files(bbs.databaseDir()), QStringList({"NEWS.BIN", "NEWS.DAT"})) << c.name;
        // AllEntries with System also lists dangling links, which a plain file listing could miss.
        EXPECT_TRUE(QDir(bbs.tempDir())
                        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                        .isEmpty())
            << c.name;
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
}

// Scratch files get names unique to the run, ZEFTTEMP.<part>.BIN and .DAT. Files written at the
// fixed names ZEFTTEMP.DAT and ZEFTTEMP.BIN during the build are neither read nor removed.
TEST_F(RebuildTest, ScratchFilesAreThisRunsOwn) {
    writeOldDatabase();
    QStringList scratch;
    setRebuildProbe([&](RebuildPoint point) {
        if (point != RebuildPoint::ScratchWritten)
            return;
        scratch = files(bbs.tempDir());
        // A program that ignores the BBS's lock writes the scratch names of old.
        writeFile(bbs.tempDir() + "/ZEFTTEMP.DAT", scrambledBytes(kHeaderSize, 5));
        writeFile(bbs.tempDir() + "/ZEFTTEMP.BIN", "another feed's texts");
    });
    EXPECT_TRUE(AddToDatabase("NEWS", makeTable("New", "", kThreeItems)));
    ASSERT_EQ(scratch.size(), 2);
    // section('.', 0, 1) keeps the first two dot-separated parts. The sorted listing puts .BIN
    // before .DAT, so both names share that stem.
    EXPECT_EQ(scratch.at(0).section('.', 0, 1) + ".BIN", scratch.at(0))
        << scratch.at(0).toStdString();
    EXPECT_EQ(scratch.at(0).section('.', 0, 1) + ".DAT", scratch.at(1));
    EXPECT_TRUE(scratch.at(0).startsWith("ZEFTTEMP."));
    EXPECT_FALSE(scratch.contains("ZEFTTEMP.DAT"));
    EXPECT_EQ(written().size(), 3);
    EXPECT_FALSE(bin().contains("another feed"));
    // What the other program wrote is its own; this run removes only its own scratch files.
    EXPECT_EQ(files(bbs.tempDir()), QStringList({"ZEFTTEMP.BIN", "ZEFTTEMP.DAT"}));
}

// Only the state between the two renames, with NEWS.BIN.ZEFTNEW and NEWS.DAT.ZEFTOLD present and
// no NEWS.DAT.ZEFTNEW, restores the old .DAT. Every other state keeps the current headers, and
// RepairDatabase returns true in all of these cases.
TEST_F(RebuildTest, RepairPutsBackTheOldHeadersOfAHalfReplacedDatabase) {
    struct Case {
        const char* name;
        QStringList present; // beside NEWS.DAT and NEWS.BIN
        bool repaired;
    };
    const Case cases[] = {
        {"stopped between the renames", {"NEWS.BIN.ZEFTNEW", "NEWS.DAT.ZEFTOLD"}, true},
        {"stopped before the first rename",
         {"NEWS.DAT.ZEFTNEW", "NEWS.BIN.ZEFTNEW", "NEWS.DAT.ZEFTOLD"},
         false},
        {"stopped after the second rename", {"NEWS.DAT.ZEFTOLD"}, false},
        {"nothing left behind", {}, false},
    };
    for (const Case& c : cases) {
        // Empties the database directory so each case sees only its own files.
        for (const QString& file : files(bbs.databaseDir()))
            QFile::remove(msgs(file));
        writeFile(msgs("NEWS.DAT"), "current headers");
        writeFile(msgs("NEWS.BIN"), "current texts");
        for (const QString& file : c.present)
            writeFile(msgs(file), file.toLatin1());

        EXPECT_TRUE(RepairDatabase("NEWS")) << c.name;

        EXPECT_EQ(dat(), c.repaired ? "NEWS.DAT.ZEFTOLD" : "current headers") << c.name;
        EXPECT_EQ(bin(), "current texts") << c.name;
        if (c.repaired) {
            EXPECT_EQ(files(bbs.databaseDir()), QStringList({"NEWS.BIN", "NEWS.DAT"})) << c.name;
        }
    }
    // While the BBS holds the database, it is left as it is, and said to be still half replaced.
    writeFile(msgs("NEWS.BIN.ZEFTNEW"), "new texts");
    writeFile(msgs("NEWS.DAT.ZEFTOLD"), "old headers");
    QFile::remove(msgs("NEWS.DAT.ZEFTNEW"));
    // With NEWS.BIN locked, RepairDatabase returns false, leaves the kept .DAT in place, and shows
    // no box.
    FileHolder bbsProgram(msgs("NEWS.BIN"), FileHolder::Kind::FcntlWrite);
    ASSERT_TRUE(bbsProgram.ok());
    EXPECT_FALSE(RepairDatabase("NEWS"));
    EXPECT_EQ(readFile(msgs("NEWS.DAT.ZEFTOLD")), "old headers");
    EXPECT_TRUE(boxes.texts().isEmpty());
}

} // namespace
} // namespace zeft
