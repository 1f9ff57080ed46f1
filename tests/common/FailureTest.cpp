/*
 * Tests the failure boundaries runReported, runLogged, runWindowEvent and runSilent. Each runs a
 * body, catches what it throws, and returns whether the body completed. runReported shows a
 * message box unless runState().isQuiet is set, then logs under modZEFT. runLogged and
 * runWindowEvent only log, under the unit they are given, and runSilent does neither. Tests set
 * isQuiet themselves because it is shared state.
 */
#include "common/Failure.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/RunState.h"
#include "support/TestSupport.h"

namespace zeft {
namespace {

using test::RecordedBoxes;
using test::TempBbs;

// The log line after its time stamp and program name.
QString logTail(const QString& line) {
    // Keeps the text after the version and its two spaces, for example "modZEFT GetUrl -
    // Permission denied".
    return line.section(QStringLiteral(" v1.5.061206  "), 1);
}

TEST(FailureBoundaries, ReportedShowsBoxThenLogs) {
    TempBbs bbs;
    runState().isQuiet = false;
    QStringList logAtBoxTime;
    RecordedBoxes boxes;
    // The handler takes a snapshot of the log while the box is shown, which proves the order of
    // box and log line.
    setMessageBoxHandler([&](const QString& text, const QString& caption, MessageIcon icon) {
        EXPECT_EQ(text, "Err: GetUrl\r\nPermission denied");
        EXPECT_EQ(caption, "ZEFT");
        EXPECT_EQ(icon, MessageIcon::None);
        logAtBoxTime = bbs.errorLogLines();
    });
    bool cleanedUp = false;
    // The third argument is a clean-up step that runs even though the body throws.
    const bool completed = runReported(
        "GetUrl", [] { throw ZeftError("Permission denied"); }, [&] { cleanedUp = true; });
    EXPECT_FALSE(completed);
    EXPECT_TRUE(cleanedUp);
    // The box is modal: the line is written once the operator has closed it.
    EXPECT_TRUE(logAtBoxTime.isEmpty());
    ASSERT_EQ(bbs.errorLogLines().size(), 1);
    EXPECT_EQ(logTail(bbs.errorLogLines().at(0)), "modZEFT GetUrl - Permission denied");
}

TEST(FailureBoundaries, ReportedInQuietModeOnlyLogs) {
    TempBbs bbs;
    runState().isQuiet = true;
    RecordedBoxes boxes;
    // A standard exception is caught as well, and its text becomes the description.
    runReported("ParseRSS", [] { throw std::out_of_range("Subscript out of range"); });
    EXPECT_TRUE(boxes.boxes().isEmpty());
    ASSERT_EQ(bbs.errorLogLines().size(), 1);
    EXPECT_EQ(logTail(bbs.errorLogLines().at(0)), "modZEFT ParseRSS - Subscript out of range");
}

TEST(FailureBoundaries, LoggedAndWindowEventKindsNeverShowABox) {
    struct Case {
        const char* name;
        std::function<bool()> run;
        QString tail;
    };
    const Case cases[] = {
        {"logged",
         [] { return runLogged("GetSeqNum", kUnitBrkw, [] { throwSystemError(ENOENT); }); },
         QStringLiteral("modBRKW GetSeqNum - ") + QString::fromLocal8Bit(std::strerror(ENOENT))},
        {"window event",
         [] { return runWindowEvent("Form_Unload", "frmMain", [] { throw ZeftError("gone"); }); },
         "frmMain Form_Unload - gone"},
    };
    for (const Case& c : cases) {
        TempBbs bbs;
        runState().isQuiet = false;
        RecordedBoxes boxes;
        EXPECT_FALSE(c.run()) << c.name;
        EXPECT_TRUE(boxes.boxes().isEmpty()) << c.name;
        ASSERT_EQ(bbs.errorLogLines().size(), 1) << c.name;
        EXPECT_EQ(logTail(bbs.errorLogLines().at(0)), c.tail) << c.name;
    }
}

TEST(FailureBoundaries, SilentAndCompletedBodiesLeaveNoTrace) {
    TempBbs bbs;
    runState().isQuiet = false;
    RecordedBoxes boxes;
    int result = 1;
    EXPECT_FALSE(runSilent([&] {
        result = 2;
        throw ZeftError("ignored");
    }));
    // runSilent does not undo what the body did before it threw.
    EXPECT_EQ(result, 2) << "the result stays as it stood";
    EXPECT_TRUE(runReported("UpdateFeeds", [] {}));
    EXPECT_TRUE(runLogged("GetNetEntry", kUnitBrkw, [] {}));
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_TRUE(bbs.errorLogLines().isEmpty());
}

// When the clean-up also throws, only the body's failure is logged, and only once.
TEST(FailureBoundaries, FailingCleanUpDoesNotHideTheFailure) {
    TempBbs bbs;
    runReported(
        "AddToDatabase", [] { throw ZeftError("first"); }, [] { throw ZeftError("second"); });
    ASSERT_EQ(bbs.errorLogLines().size(), 1);
    EXPECT_EQ(logTail(bbs.errorLogLines().at(0)), "modZEFT AddToDatabase - first");
}

} // namespace
} // namespace zeft
