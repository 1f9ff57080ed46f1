// The main window through a whole update started with its Update button: what the operator sees
// while a feed loads, and after.

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "FeedFixtures.h"
#include "QtPrinters.h"
#include "app/MainWindow.h"
#include "common/RunState.h"
#include "support/HttpServer.h"
#include "support/TestSupport.h"
#include "support/WrittenDatabase.h"

namespace zeft {
namespace {

using test::feedFixture;
using test::HttpAnswer;
using test::HttpServer;
using test::TempBbs;
using test::writeFile;

// What the window showed at one moment.
struct Snapshot {
    QString status;
    QString feed;
    bool updateEnabled = false;
    bool closeEnabled = false;
    bool altDateEnabled = false;
    bool menusEnabled = false;
    bool busy = false;
    bool waitCursor = false;
    bool closed = false;
};

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        runState().isQuiet = false;
        HttpAnswer slow = feedFixture("rss2_two_items.xml");
        // Long enough for the window to be looked at many times while the feed loads.
        slow.delayMs = 1500;
        server.serve("/slow", slow);
        server.serve("/one", feedFixture("rss2_one_item.xml"));
        writeFile(bbs.dataDir() + QStringLiteral("/DBSEQ.DAT"), QByteArray(4, '\0'));
        writeFile(bbs.configDir() + QStringLiteral("/ZEFT.DAT"),
                  (QStringLiteral("feeds=") + server.url(QStringLiteral("/slow")) +
                   QStringLiteral(",NEWS;") + server.url(QStringLiteral("/one")) +
                   QStringLiteral(",OTHER\r\n"))
                      .toLatin1());
        window.setControlsEnabled(true);
        window.show();
    }

    template <typename T> T* child(const char* name) {
        T* found = window.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    Snapshot snapshot() {
        Snapshot s;
        s.status = child<QLabel>("UpdateStatus")->text();
        s.feed = child<QLabel>("CurrentFeed")->text();
        s.updateEnabled = child<QPushButton>("cmdUpdate")->isEnabled();
        s.closeEnabled = child<QPushButton>("cmdCancel")->isEnabled();
        s.altDateEnabled = child<QCheckBox>("AltDate")->isEnabled();
        s.menusEnabled = true;
        for (const char* menu : {"mnuFile", "mnuSettings", "mnuHelp"})
            s.menusEnabled = s.menusEnabled && child<QMenu>(menu)->menuAction()->isEnabled();
        s.busy = runState().isBusy;
        s.waitCursor = QGuiApplication::overrideCursor() != nullptr &&
                       QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        return s;
    }

    TempBbs bbs;
    HttpServer server;
    MainWindow window;
};

TEST_F(UpdateWindowTest, ShowsTheFeedAndStaysLockedWhileItLoads) {
    QList<Snapshot> during;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!runState().isBusy)
            return;
        Snapshot s = snapshot();
        // The operator tries to close the window in the middle of the update.
        s.closed = window.close();
        during.append(s);
    });
    look.start(20);

    QTest::mouseClick(child<QPushButton>("cmdUpdate"), Qt::LeftButton);
    look.stop();

    // The window ran its events while the slow feed loaded: it was looked at, and each time it
    // showed the feed being fetched, locked against the operator.
    ASSERT_FALSE(during.isEmpty());
    bool sawSlowFeed = false;
    for (const Snapshot& s : during) {
        EXPECT_FALSE(s.updateEnabled);
        EXPECT_FALSE(s.closeEnabled);
        EXPECT_FALSE(s.altDateEnabled);
        EXPECT_FALSE(s.menusEnabled);
        EXPECT_TRUE(s.waitCursor);
        EXPECT_FALSE(s.closed) << "closing must be refused during an update";
        if (s.status == QStringLiteral("Retrieving feed...") &&
            s.feed == server.url(QStringLiteral("/slow")))
            sawSlowFeed = true;
    }
    EXPECT_TRUE(sawSlowFeed);
    EXPECT_TRUE(window.isVisible());

    const Snapshot after = snapshot();
    EXPECT_EQ(after.status, QStringLiteral("Finished"));
    EXPECT_EQ(after.feed, QString());
    EXPECT_TRUE(after.updateEnabled);
    EXPECT_TRUE(after.closeEnabled);
    EXPECT_TRUE(after.altDateEnabled);
    EXPECT_TRUE(after.menusEnabled);
    EXPECT_FALSE(after.busy);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(server.hits("/slow"), 1);
    EXPECT_EQ(server.hits("/one"), 1);
    EXPECT_EQ(test::readFile(bbs.databaseDir() + QStringLiteral("/NEWS.DAT")).size(),
              2 * test::kHeaderSize);
}

} // namespace
} // namespace zeft
