/*
 * Tests the dump tool by calling runZeftDump in process with string streams, checking its exit
 * status, plain and JSON output and error texts. Inputs are a checked-in fixture BBS and temporary
 * BBS trees filled through AddToDatabase. Damage cases run from tables; each one restores the file
 * it broke so the next starts from a whole tree. One test runs the built binary, and the last
 * feeds readMessageBase edge-case and scrambled headers to check it never reads outside the .BIN.
 */
#include "ZeftDump.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "RebuildTestSupport.h"
#include "bbs/DatabaseRebuild.h"
#include "bbs/MessageBaseReader.h"
#include "common/RunState.h"

namespace zeft {
namespace {

using namespace zeft::test;

struct DumpResult {
    int status;
    QString out;
    QString err;
    // Output that is not a JSON object parses to an empty object, so the lookups yield nulls and
    // the comparisons fail instead of crashing.
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

DumpResult dump(const QStringList& args) {
    DumpResult r{};
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    // The program name is put first, as argv[0] would be on a command line.
    r.status = runZeftDump(QStringList{"zeft-dump"} + args, out, err);
    // Flushing moves everything written into the QStrings before they are returned.
    out.flush();
    err.flush();
    return r;
}

const QString kFixtureBbs = fixturePath("bbs/dump_bbs");

TEST(ZeftDump, ListsTheDatabaseRecords) {
    const DumpResult text = dump({"--dir", kFixtureBbs});
    EXPECT_EQ(text.status, kDumpOk) << text.err.toStdString();
    // The plain listing pads names to ten columns: "news" takes six spaces and "OTHER" five.
    EXPECT_TRUE(text.out.contains(QString::fromUtf8("news      Café news\n")))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("OTHER     Other board\n"));

    const DumpResult json = dump({"--json", "--dir", kFixtureBbs});
    ASSERT_EQ(json.status, kDumpOk);
    const QJsonArray list = json.json().value("databases").toArray();
    // The fixture's DATABASE.CFG is two 131-byte records plus 38 bytes, 300 in all.
    ASSERT_EQ(list.size(), 2) << "the 38-byte tail is no record";
    EXPECT_EQ(list[0].toObject().value("fileName").toString(), "news");
    EXPECT_EQ(list[0].toObject().value("title").toString(), QString::fromUtf8("Café news"));
    EXPECT_EQ(list[1].toObject().value("title").toString(), "Other board");
}

TEST(ZeftDump, PrintsMessagesWrittenByAnotherProgram) {
    // The leading space and lower case are expected to name the NEWS database.
    const DumpResult r = dump({"--dir", kFixtureBbs, "--json", " news"});
    ASSERT_EQ(r.status, kDumpOk) << r.err.toStdString();
    const QJsonObject doc = r.json();
    EXPECT_EQ(doc.value("titles").toArray(), QJsonArray({QString::fromUtf8("Café news")}));
    const QJsonArray messages = doc.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    const QJsonObject first = messages[0].toObject();
    EXPECT_EQ(first.value("seqNum").toInt(), 42);
    // time is the header's stamp as text; the plain form below shows the raw number beside it.
    EXPECT_EQ(first.value("time").toString(), "2006-12-11 14:05:09");
    EXPECT_EQ(first.value("author").toString(), "ZEFT");
    EXPECT_EQ(first.value("subject").toString(), "Second");
    EXPECT_EQ(first.value("dateText").toString(), "Mon Dec 11, 2006 14:05:09 +0100");
    EXPECT_EQ(first.value("systemId").toString(), "42");
    // JSON keeps the text's CR LF; the plain form below prints the same lines with LF alone.
    EXPECT_EQ(first.value("text").toString(),
              QString::fromUtf8("Feed: Café news\r\n---\r\n\r\nTitle: Second\r\n\r\n\r\nB "
                                "text\r\n\r\n---\r\nZEFT v1.5.061206\r\n"));
    EXPECT_EQ(messages[1].toObject().value("subject").toString(), "First");
    EXPECT_TRUE(messages[1].toObject().value("text").toString().startsWith("Feed: Caf"));
    EXPECT_TRUE(doc.value("problems").toArray().isEmpty());

    // The plain form says the same for a reader.
    const DumpResult text = dump({"--dir", kFixtureBbs, "NEWS"});
    EXPECT_EQ(text.status, kDumpOk);
    for (const char* expected : {"Message 1 of 2\n", "  Number:    42\n",
                                 "  Stamp:     1165845909 (2006-12-11 14:05:09)\n",
                                 "  Subject:   First\n", "\nTitle: Second\n\n\nB text\n"})
        EXPECT_TRUE(text.out.contains(expected)) << expected << "\n" << text.out.toStdString();
}

TEST(ZeftDump, SaysWhatIsWrongAndFailsInsteadOfCrashing) {
    struct Case {
        const char* name;
        QStringList args;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"a .DAT that is not whole headers",
         {"BADLEN"},
         kDumpDamaged,
         "BADLEN.DAT is 583 bytes long, which is not a whole number of 582-byte"},
        {"a text outside the .BIN",
         {"outside"},
         kDumpDamaged,
         "Message 2 of OUTSIDE.DAT points at a text of 10 bytes at position 3, outside "
         "OUTSIDE.BIN, which is 4 bytes long."},
        {"a missing .BIN", {"NOBIN"}, kDumpDamaged, "MSGS/NOBIN.BIN is missing."},
        {"a missing database", {"NOSUCH"}, kDumpDamaged, "MSGS/NOSUCH.DAT is missing."},
        {"an invalid name", {"../NEWS"}, kDumpUsage, "the database name \"../NEWS\" is invalid."},
        {"two names", {"NEWS", "OTHER"}, kDumpUsage, "name one database at most"},
        {"an unknown option", {"--bogus"}, kDumpUsage, "Unknown option"},
    };
    for (const Case& c : cases) {
        for (bool json : {false, true}) {
            QStringList args = QStringList{"--dir", kFixtureBbs} + c.args;
            // Putting --json first also checks that option order does not matter.
            if (json)
                args.prepend("--json");
            const DumpResult r = dump(args);
            EXPECT_EQ(r.status, c.status) << c.name << (json ? " (json)" : "");
            EXPECT_TRUE(r.err.contains(c.err)) << c.name << ": " << r.err.toStdString();
        }
    }
    // The readable messages of a damaged database are still shown, with the damage.
    const QJsonObject outside = dump({"--json", "--dir", kFixtureBbs, "OUTSIDE"}).json();
    // The damaged database still lists both messages: the first text fits in the 4 bytes, and only
    // the second is reported as a problem.
    EXPECT_EQ(outside.value("messages").toArray().size(), 2);
    EXPECT_EQ(outside.value("messages").toArray()[0].toObject().value("text").toString(), "text");
    EXPECT_EQ(outside.value("problems").toArray().size(), 1);

    QTemporaryDir empty;
    const DumpResult noBbs = dump({"--dir", empty.path()});
    // A directory with no SYSPATHS.CFG counts as damage, not a usage error.
    EXPECT_EQ(noBbs.status, kDumpDamaged);
    EXPECT_TRUE(noBbs.err.contains("has no SYSPATHS.CFG")) << noBbs.err.toStdString();
}

TEST(ZeftDump, DamagedBbsFilesAreNamedAndNeverWaitedOn) {
    TempBbs bbs;
    FixedClock clock(standardMoment());
    // DBSEQ.DAT holds 100 as a 32-bit little-endian number, the start for sequence numbers.
    writeFile(bbs.dataDir() + "/DBSEQ.DAT", le32(100));
    ASSERT_TRUE(AddToDatabase("NEWS", makeTable("Channel", "", {{"One", "", "", "d1"}})));
    const QByteArray sysPaths = readFile(bbs.root() + "/SYSPATHS.CFG");
    const QString msgs = bbs.databaseDir() + "/";

    // A rebuild stopped between its two renames: the headers of one update over the texts of
    // the other. The messages are not shown as if they belonged together.
    writeFile(msgs + "NEWS.DAT.ZEFTOLD", readFile(msgs + "NEWS.DAT"));
    writeFile(msgs + "NEWS.BIN.ZEFTNEW", "new texts");
    DumpResult r = dump({"--dir", bbs.root(), "NEWS"});
    EXPECT_EQ(r.status, kDumpDamaged);
    EXPECT_TRUE(r.err.contains("NEWS is half replaced")) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("Message 1")) << r.out.toStdString();
    // Removed so the cases below start from a whole database.
    QFile::remove(msgs + "NEWS.DAT.ZEFTOLD");
    QFile::remove(msgs + "NEWS.BIN.ZEFTNEW");

    struct Case {
        const char* name;
        QString file;
        QByteArray content; // empty: a FIFO
        QStringList args;
        const char* err;
    };
    const Case cases[] = {
        {"SYSPATHS.CFG cut short",
         bbs.root() + "/SYSPATHS.CFG",
         sysPaths.left(250),
         {},
         "SYSPATHS.CFG is 250 bytes long; it must hold 400."},
        {"SYSPATHS.CFG of NULs",
         bbs.root() + "/SYSPATHS.CFG",
         QByteArray(400, '\0'),
         {"NEWS"},
         "SYSPATHS.CFG names no usable directory for NEWS.DAT."},
        {"SYSPATHS.CFG a FIFO", bbs.root() + "/SYSPATHS.CFG", {}, {}, "is not a regular file"},
        {"DATABASE.CFG a FIFO", bbs.configDir() + "/DATABASE.CFG", {}, {}, "is not a regular file"},
        {"NEWS.BIN a FIFO", msgs + "NEWS.BIN", {}, {"NEWS"}, "is not a regular file"},
    };
    for (const Case& c : cases) {
        const QByteArray before = readFile(c.file);
        QFile::remove(c.file);
        if (c.content.isEmpty())
            ASSERT_EQ(::mkfifo(QFile::encodeName(c.file).constData(), 0600), 0) << c.name;
        else
            writeFile(c.file, c.content);
        r = dump(QStringList{"--dir", bbs.root()} + c.args);
        EXPECT_EQ(r.status, kDumpDamaged) << c.name;
        EXPECT_TRUE(r.err.contains(c.err)) << c.name << ": " << r.err.toStdString();
        // The FIFO is removed before writing, since opening it to write would wait for a reader.
        QFile::remove(c.file);
        writeFile(c.file, before);
    }
    // Passing again proves every case restored its file.
    EXPECT_EQ(dump({"--dir", bbs.root(), "NEWS"}).status, kDumpOk);
}

TEST(ZeftDump, ReadsWhatTheRebuildWrote) {
    TempBbs bbs;
    FixedClock clock(standardMoment());
    writeFile(bbs.dataDir() + "/DBSEQ.DAT", le32(100));
    // A NEWS record titled "Old" is already listed; after the add, titles must hold the channel
    // title instead.
    writeFile(bbs.configDir() + "/DATABASE.CFG", cfgRecord("NEWS", "Old", 1));
    ASSERT_TRUE(AddToDatabase(
        "news", makeTable("Ch&eacute;", "http://example.com/",
                          {{"One", "http://example.com/1", "Mon", "d1"}, {"Two", "", "", "d2"}})));
    const DumpResult r = dump({"--json", "--dir", bbs.root(), "NEWS"});
    ASSERT_EQ(r.status, kDumpOk) << r.err.toStdString();
    const QJsonObject doc = r.json();
    // The title keeps the entity as written, while the message text below shows it decoded.
    EXPECT_EQ(doc.value("titles").toArray(), QJsonArray({QString("Ch&eacute;")}));
    const QJsonArray messages = doc.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("subject").toString(), "Two");
    EXPECT_EQ(messages[0].toObject().value("seqNum").toInt(), 101);
    EXPECT_EQ(messages[1].toObject().value("subject").toString(), "One");
    EXPECT_EQ(messages[1].toObject().value("dateText").toString(), "Mon");
    EXPECT_EQ(messages[1].toObject().value("time").toString(), "2006-12-11 14:05:09");
    EXPECT_EQ(messages[1].toObject().value("text").toString(),
              QString::fromUtf8("Feed: Ché\r\nFeed Link: http://example.com/\r\n---\r\n\r\n"
                                "Title: One\r\n\r\nDate: Mon\r\nLink: http://example.com/1\r\n"
                                "\r\nd1\r\n\r\n---\r\nZEFT v1.5.061206\r\n"));
}

TEST(ZeftDump, TheProgramRunsFromTheCommandLine) {
    QProcess process;
    process.setProgram(QStringLiteral(ZEFT_BINARY_DIR "/tools/zeft-dump"));
    process.setArguments({"--dir", kFixtureBbs, "BADLEN"});
    process.start();
    // waitForFinished returns false after 30 seconds, which fails instead of hanging.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), kDumpDamaged);
    // With a damaged .DAT the whole header's message still goes to standard output while the
    // damage goes to standard error.
    EXPECT_TRUE(process.readAllStandardOutput().contains("Subject:   Whole"));
    EXPECT_TRUE(process.readAllStandardError().contains("not a whole number of 582-byte"));
}

// Header text references at the edges of the .BIN, and bytes of any kind.
TEST(ReadMessageBase, ChecksEveryTextReference) {
    struct Case {
        const char* name;
        qint64 offset;
        qint64 length;
        bool inside;
    };
    const Case cases[] = {
        {"the whole .BIN", 1, 10, true},
        {"an empty text at the very end", 11, 0, true},
        {"one byte too long", 2, 10, false},
        {"position 0", 0, 1, false},
        {"negative length", 1, -1, false},
        {"largest numbers", 2147483647, 2147483647, false},
        {"smallest position", -2147483647 - 1, 5, false},
    };
    const QByteArray bin = "0123456789";
    for (const Case& c : cases) {
        // Scrambled bytes fill every other header field; only the text position and length at 478
        // and 482 are set.
        QByteArray dat = scrambledBytes(582, 1);
        dat.replace(478, 4, le32(c.offset));
        dat.replace(482, 4, le32(c.length));
        const MessageBaseContents contents = readMessageBase(dat, bin, "X");
        ASSERT_EQ(contents.messages.size(), 1) << c.name;
        EXPECT_EQ(contents.problems.isEmpty(), c.inside) << c.name;
        if (c.inside) {
            EXPECT_EQ(contents.messages[0].text, bin.mid(c.offset - 1, c.length)) << c.name;
        }
    }
    for (unsigned seed = 0; seed < 200; ++seed) {
        // Sizes run from 0 to 1799 bytes, up to three headers plus a tail: seed 100 gives 700
        // bytes and one message, against a .BIN of 0 to 10 bytes. readDatabaseList is given the
        // same bytes only to show it returns.
        const QByteArray dat = scrambledBytes(int(seed * 7 % 1800), seed);
        const MessageBaseContents contents = readMessageBase(dat, bin.left(seed % 11), "X");
        EXPECT_EQ(contents.messages.size(), dat.size() / 582) << seed;
        (void)readDatabaseList(dat);
    }
}

} // namespace
} // namespace zeft
