// The message text is a contract with the BBS's callers: every fixture feed is imported into a
// database, and the written bytes must be exactly those of its golden files in
// tests/fixtures/golden. A change that no one asked for shows here at once. When a change of the
// text is meant, run the test with ZEFT_UPDATE_GOLDEN=1 to write the files anew, and commit them
// on their own, saying why.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <utility>

#include <gtest/gtest.h>

#include "bbs/DatabaseRebuild.h"
#include "bbs/TimeStamps.h"
#include "common/RunState.h"
#include "common/TextUtils.h"
#include "content/MessageRendering.h"
#include "content/Rss.h"
#include "support/TestSupport.h"
#include "support/WrittenDatabase.h"
#include "update/HtmlSource.h"

namespace zeft {
namespace {

using test::readFile;
using test::writeFile;

constexpr auto kDatabase = "GOLDEN";

struct Written {
    QByteArray dat;
    QByteArray bin;
    QByteArray cfg;
    bool imported = false;
};

// Imports the feed document `bytes` as an update does, at a fixed moment with a fixed counter,
// in the classic or the readable rendering.
Written import(const QByteArray& bytes, MessageRendering rendering) {
    test::TempBbs bbs;
    const ClockFunction previous =
        setClock([] { return QDateTime(QDate(2006, 12, 11), QTime(14, 5, 9), QTimeZone(3600)); });
    writeFile(bbs.dataDir() + "/DBSEQ.DAT", QByteArray("\x29\x00\x00\x00", 4));
    writeFile(bbs.dataDir() + "/NET.1", "SystemID=42\r\n");
    writeFile(bbs.configDir() + "/DATABASE.CFG",
              test::databaseCfgRecord(QString::fromLatin1(kDatabase), "Before the import"));
    QString text = BytesToText(bytes);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    ItemTable table;
    // Relative links are read against a fixed address, as if the feed had come from there.
    const bool readable = rendering == MessageRendering::Readable;
    ParseRSS(trimSpaces(text), table, runState().maxPosts,
             QStringLiteral("https://feeds.example.org/news/feed.xml"), readable);
    RebuildOptions options;
    options.rendering = rendering;
    Written written;
    written.imported = AddToDatabase(QString::fromLatin1(kDatabase), table, options);
    setClock(previous);
    const QString msgs = bbs.databaseDir() + QLatin1Char('/') + QLatin1String(kDatabase);
    written.dat = readFile(msgs + ".DAT");
    written.bin = readFile(msgs + ".BIN");
    written.cfg = readFile(bbs.configDir() + "/DATABASE.CFG");
    return written;
}

TEST(GoldenFiles, EveryFixtureFeedWritesExactlyItsGoldenBytes) {
    const bool update = qEnvironmentVariableIsSet("ZEFT_UPDATE_GOLDEN");
    const QDir golden(test::fixturePath("golden"));
    QStringList feeds;
    for (const char* folder : {"content", "update/feeds"}) {
        const QDir dir(test::fixturePath(QLatin1String(folder)));
        for (const QString& name : dir.entryList({"*.xml"}, QDir::Files, QDir::Name))
            feeds.append(dir.filePath(name));
    }
    ASSERT_GT(feeds.size(), 10);
    // The classic rendering's files are the callers' contract; the readable rendering's are
    // kept beside them, with ".readable" in their names.
    for (const auto& [rendering, suffix] : {std::pair{MessageRendering::Classic, ""},
                                            std::pair{MessageRendering::Readable, ".readable"}})
        for (const QString& feed : feeds) {
            const QString stem =
                golden.filePath(QFileInfo(feed).dir().dirName() + "_" +
                                QFileInfo(feed).completeBaseName() + QLatin1String(suffix));
            const Written written = import(readFile(feed), rendering);
            const QByteArray summary = written.imported ? "imported\n" : "not imported\n";
            if (update) {
                QDir().mkpath(golden.path());
                writeFile(stem + ".result", summary);
                writeFile(stem + ".DAT", written.dat);
                writeFile(stem + ".BIN", written.bin);
                writeFile(stem + ".CFG", written.cfg);
                continue;
            }
            const std::string name = QFileInfo(feed).fileName().toStdString() + suffix;
            EXPECT_EQ(readFile(stem + ".result"), summary) << name;
            EXPECT_EQ(readFile(stem + ".DAT"), written.dat) << name;
            // The texts as text, so that a difference shows where it is.
            EXPECT_EQ(readFile(stem + ".BIN").toStdString(), written.bin.toStdString()) << name;
            EXPECT_EQ(readFile(stem + ".CFG"), written.cfg) << name;
        }
}

} // namespace
} // namespace zeft
