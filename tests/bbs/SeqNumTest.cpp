/*
 * Tests GetSeqNum, which reads the counter in DBSEQ.DAT in the data directory, answers the next
 * number, stores that number back and clears the error flag it is given. Each case runs in its own
 * temporary BBS, so the file starts exactly as the case describes. When the file is held by a
 * lock, holds the largest 32-bit value, or the data directory is gone, the call answers 0, sets
 * the flag, leaves the file's bytes as they were and writes one error log line.
 */
#include "bbs/SeqNum.h"

#include <QDir>
#include <QFile>

#include <optional>

#include <gtest/gtest.h>

#include "common/RunState.h"
#include "support/RecordBytes.h"
#include "support/TestSupport.h"

namespace zeft {
namespace {

using test::le32;

TEST(GetSeqNum, AnswersTheNextNumberAndLeavesIt) {
    struct Case {
        const char* name;
        std::optional<QByteArray> initial; // nullopt: no DBSEQ.DAT
        QList<qint32> answers;
        QByteArray finalBytes;
    };
    const Case cases[] = {
        {"missing file starts at 1", std::nullopt, {2, 3}, le32(3)},
        {"empty file starts at 1", QByteArray(), {2, 3}, le32(3)},
        {"41 goes on", le32(41), {42, 43, 44}, le32(44)},
        {"3,999,999 starts again at 1", le32(3999999), {1, 2}, le32(2)},
        {"beyond the limit starts again at 1", le32(5000000), {1}, le32(1)},
        {"bytes after the counter are kept", le32(7) + "tail", {8}, le32(8) + "tail"},
        {"a short file reads its missing bytes as 0", QByteArray("\x05", 1), {6}, le32(6)},
    };
    for (const Case& c : cases) {
        test::TempBbs bbs;
        const QString path = bbs.dataDir() + "/DBSEQ.DAT";
        // With no initial bytes the file is not created at all, which is what sets the
        // missing-file case apart from the empty one.
        if (c.initial)
            test::writeFile(path, *c.initial);
        for (qint32 expected : c.answers) {
            // The flag starts out true, so the check below shows that a successful call clears it
            // rather than leaving it as it was.
            bool errorFlag = true;
            EXPECT_EQ(GetSeqNum(errorFlag), expected) << c.name;
            EXPECT_FALSE(errorFlag) << c.name;
        }
        EXPECT_EQ(test::readFile(path), c.finalBytes) << c.name;
        EXPECT_TRUE(bbs.errorLogLines().isEmpty()) << c.name;
    }
}

TEST(GetSeqNum, LogsAFailureAndAnswersZero) {
    struct Case {
        const char* name;
        test::FileHolder::Kind hold; // how another program holds DBSEQ.DAT
        QByteArray initial;
    };
    // In the last case nothing locks the file; it is only held open for reading, yet the largest
    // 32-bit counter must still make the call fail.
    const Case cases[] = {
        {"flock held exclusively", test::FileHolder::Kind::FlockExclusive, le32(41)},
        {"fcntl write lock", test::FileHolder::Kind::FcntlWrite, le32(41)},
        {"shared lock refuses writing", test::FileHolder::Kind::FlockShared, le32(41)},
        {"counter at its largest value", test::FileHolder::Kind::OpenRead, le32(2147483647)},
    };
    for (const Case& c : cases) {
        test::TempBbs bbs;
        test::RecordedBoxes boxes;
        runState().isQuiet = false; // a logged failure never shows a box, quiet or not
        const QString path = bbs.dataDir() + "/DBSEQ.DAT";
        test::writeFile(path, c.initial);
        test::FileHolder holder(path, c.hold);
        ASSERT_TRUE(holder.ok()) << c.name;
        bool errorFlag = false;
        EXPECT_EQ(GetSeqNum(errorFlag), 0) << c.name;
        EXPECT_TRUE(errorFlag) << c.name;
        // The bytes must be exactly as written before the call, so the failing call has not stored
        // any counter.
        EXPECT_EQ(test::readFile(path), c.initial) << c.name;
        const QStringList lines = bbs.errorLogLines();
        ASSERT_EQ(lines.size(), 1) << c.name;
        EXPECT_TRUE(lines.at(0).contains("  modBRKW GetSeqNum - "))
            << c.name << ": " << lines.at(0).toStdString();
        EXPECT_TRUE(boxes.texts().isEmpty()) << c.name;
    }
}

TEST(GetSeqNum, MissingDataDirectoryIsALoggedFailure) {
    test::TempBbs bbs;
    // With the data directory removed, DBSEQ.DAT cannot be opened or created, and the call must
    // log this and answer 0 just as it does for a held lock.
    ASSERT_TRUE(QDir(bbs.dataDir()).removeRecursively());
    bool errorFlag = false;
    EXPECT_EQ(GetSeqNum(errorFlag), 0);
    EXPECT_TRUE(errorFlag);
    ASSERT_EQ(bbs.errorLogLines().size(), 1);
    EXPECT_TRUE(bbs.errorLogLines().at(0).contains("modBRKW GetSeqNum - "));
}

} // namespace
} // namespace zeft
