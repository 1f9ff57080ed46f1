/*
 * Drives the main window through its public interface with a temporary BBS in place: the fixture
 * builds a TempBbs and then a MainWindow, and each test finds controls and menus by object name.
 * The tests check pixel layout, texts and the menu structure. They also check the single call that
 * enables and disables buttons, check box and menus together, when a close request is honoured,
 * and keyboard handling. The rest cover the readable-text setting written to the feed list file,
 * the UpdateView calls that set labels and the busy pointer, and the modal about box.
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "common/RunState.h"
#include "feedlist/WindowFonts.h"
#include "support/TestSupport.h"

namespace zeft {
namespace {

using test::TempBbs;

class MainWindowTest : public ::testing::Test {
protected:
    // Records a failure when the name is not found but still returns null, so callers that go on
    // to dereference the result must assert first.
    template <typename T = QWidget> T* child(const char* name) {
        T* found = m_window.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The menu's own action is what the menu bar shows and what gets enabled and disabled.
    QAction* menuAction(const char* name) {
        QMenu* menu = child<QMenu>(name);
        return menu != nullptr ? menu->menuAction() : nullptr;
    }

    // Declared before the window, so the temporary BBS is constructed first and destroyed last,
    // outliving the window.
    TempBbs m_bbs;
    MainWindow m_window;
};

TEST_F(MainWindowTest, LayoutIsThePixelLayoutOfTheBbsTools) {
    struct Case {
        const char* name;
        QRect geometry;
    };
    const Case cases[] = {
        {"fraStatus", QRect(8, 8, 297, 57)},
        {"cmdUpdate", QRect(312, 8, 73, 25)},
        {"cmdCancel", QRect(312, 40, 73, 25)},
    };
    for (const Case& c : cases) {
        QWidget* widget = child(c.name);
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
    }
    // The check box keeps its place and grows only as far as a wider font needs.
    const QRect altDate = child("AltDate")->geometry();
    EXPECT_EQ(altDate.topLeft(), QPoint(8, 72));
    EXPECT_EQ(altDate.height(), 17);
    // At least the laid-out 161 pixels and at least what the text needs, yet never past the
    // central widget's 393-pixel width.
    EXPECT_GE(altDate.width(), 161);
    EXPECT_GE(altDate.width(), child("AltDate")->sizeHint().width());
    EXPECT_LE(altDate.right(), 393);
    // Each status label sits at x 48 (240 wide, 13 high) as laid out, or a few pixels after its
    // caption when the font draws the caption wider; it keeps its right edge and never overlaps
    // the caption or the next row.
    // The rows are 16 pixels apart, from y 16 or from below the frame's caption and top line
    // where the style draws them lower.
    const int firstRow = std::max(16, child("fraStatus")->contentsRect().top());
    const struct {
        const char* caption;
        const char* label;
        int top;
    } rows[] = {{"lblUpdateStatus", "UpdateStatus", firstRow},
                {"lblCurrentFeed", "CurrentFeed", firstRow + 16}};
    for (const auto& row : rows) {
        const QRect caption = child(row.caption)->geometry();
        const QRect label = child(row.label)->geometry();
        EXPECT_EQ(caption.topLeft(), QPoint(8, row.top)) << row.caption;
        // For example, a caption ending at x 50 pushes its label to 51 + kCaptionGap; a narrower
        // caption leaves the label at 48.
        EXPECT_EQ(label.left(), std::max(48, caption.right() + 1 + kCaptionGap)) << row.label;
        EXPECT_GT(label.left(), caption.right()) << row.label;
        EXPECT_EQ(label.top(), row.top) << row.label;
        // 48 + 240 - 1 = 287, the right edge of a 240-wide label placed at x 48.
        EXPECT_EQ(label.right(), 48 + 240 - 1) << row.label;
        // The label grows taller than 13 only when the font's line height needs it.
        EXPECT_EQ(label.height(), std::max(13, child(row.label)->fontMetrics().height()))
            << row.label;
        // Each row must end no lower than where the next one starts, and must stay inside the
        // frame.
        EXPECT_LE(label.bottom(), row.top + 16) << row.label;
        EXPECT_LE(label.bottom(), child("fraStatus")->height()) << row.label;
    }
    EXPECT_EQ(m_window.centralWidget()->size(), QSize(393, 97));
    // Fixed single border with a minimise button only.
    EXPECT_EQ(m_window.minimumSize(), m_window.maximumSize());
    EXPECT_TRUE(m_window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(m_window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the font must keep 8.25
    // points as set.
    EXPECT_DOUBLE_EQ(m_window.font().pointSizeF(), 8.25);
    EXPECT_TRUE(child("fraStatus")->font().bold());
    EXPECT_FALSE(child("lblUpdateStatus")->font().bold());
    EXPECT_FALSE(m_window.windowIcon().isNull());
}

TEST_F(MainWindowTest, CaptionsToolTipsAndButtonRoles) {
    EXPECT_EQ(m_window.objectName(), "frmMain");
    EXPECT_EQ(m_window.windowTitle(), "ZEFT");
    EXPECT_EQ(child<QGroupBox>("fraStatus")->title(), "Update Status");
    EXPECT_EQ(child<QLabel>("lblUpdateStatus")->text(), "Status:");
    EXPECT_EQ(child<QLabel>("lblCurrentFeed")->text(), "Feed:");
    EXPECT_EQ(child<QLabel>("UpdateStatus")->text(), "");
    EXPECT_EQ(child<QLabel>("CurrentFeed")->text(), "");
    auto* altDate = child<QCheckBox>("AltDate");
    EXPECT_EQ(altDate->text(), "Use Current Date and Time");
    EXPECT_EQ(altDate->toolTip(), "If enabled, ZEFT will ignore any publish dates and use the "
                                  "current date and time for the database entry.");
    auto* update = child<QPushButton>("cmdUpdate");
    EXPECT_EQ(update->text(), "Update");
    EXPECT_EQ(update->toolTip(), "Update the databases with the current information.");
    EXPECT_TRUE(update->isDefault());
    auto* cancel = child<QPushButton>("cmdCancel");
    EXPECT_EQ(cancel->text(), "Close");
    EXPECT_EQ(cancel->toolTip(), "Exit the program.");
}

TEST_F(MainWindowTest, MenusCarryTheirNamesAndCaptions) {
    struct Item {
        const char* name;
        const char* caption;
        bool checkable;
    };
    struct Case {
        const char* menu;
        const char* title;
        std::vector<Item> items;
    };
    const Case cases[] = {
        {"mnuFile", "&File", {{"mnuFileExit", "E&xit", false}}},
        {"mnuSettings",
         "&Settings",
         {{"mnuSettingsConfig", "ZEFT &Configuration", false},
          {"mnuSettingsReadable", "&Readable Message Text", true}}},
        {"mnuHelp", "&Help", {{"mnuHelpAbout", "&About", false}}},
    };
    // The three menus must be the bar's actions, in the order of the table.
    const QList<QAction*> bar = m_window.menuBar()->actions();
    ASSERT_EQ(bar.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        auto* menu = child<QMenu>(c.menu);
        ASSERT_NE(menu, nullptr) << c.menu;
        EXPECT_EQ(bar.at(i), menu->menuAction()) << c.menu << " is menu " << i + 1;
        EXPECT_EQ(menu->title(), c.title) << c.menu;
        // Item counts must match before the item loop indexes into actions.
        ASSERT_EQ(menu->actions().size(), qsizetype(c.items.size())) << c.menu;
        for (size_t k = 0; k < c.items.size(); ++k) {
            const QAction* action = menu->actions().at(qsizetype(k));
            EXPECT_EQ(action->objectName(), c.items[k].name) << c.menu;
            EXPECT_EQ(action->text(), c.items[k].caption) << c.menu;
            EXPECT_EQ(action->isCheckable(), c.items[k].checkable) << c.menu;
        }
    }
}

TEST_F(MainWindowTest, ReadableMessageTextShowsAndWritesTheFeedListSetting) {
    const QString list = m_bbs.configDir() + QStringLiteral("/ZEFT.DAT");
    auto* settings = child<QMenu>("mnuSettings");
    auto* readable = m_window.findChild<QAction*>(QStringLiteral("mnuSettingsReadable"));
    ASSERT_NE(readable, nullptr);
    struct Case {
        const char* name;
        QByteArray file;
        bool checked;
    };
    // The feed list's text key is read without regard to case, with spaces around key and value
    // ignored; only the value readable checks the item.
    const Case shown[] = {
        {"no line", "feeds=http://a.example/,A\r\n", false},
        {"readable, any case and spaces", "feeds=http://a.example/,A\r\nTEXT =  ReadAble \r\n",
         true},
        {"classic", "text=classic\r\n", false},
        {"another value", "text=fancy\r\n", false},
    };
    for (const Case& c : shown) {
        test::writeFile(list, c.file);
        // Emitting aboutToShow makes the window read the file and set the check mark, so the test
        // emits it before each look.
        emit settings->aboutToShow();
        EXPECT_EQ(readable->isChecked(), c.checked) << c.name;
    }
    // Checking writes the setting in the line's place, other lines untouched; unchecking writes
    // classic.
    test::writeFile(list, "feeds=http://a.example/,A\r\ntext=classic\r\nother=kept\r\n");
    emit settings->aboutToShow();
    // Triggering the checkable action flips it and writes readable where classic was; the second
    // trigger writes classic back.
    readable->trigger();
    EXPECT_EQ(test::readFile(list), "feeds=http://a.example/,A\r\ntext=readable\r\nother=kept\r\n");
    readable->trigger();
    EXPECT_EQ(test::readFile(list), "feeds=http://a.example/,A\r\ntext=classic\r\nother=kept\r\n");
    // Without the line, it is appended.
    test::writeFile(list, "feeds=http://a.example/,A\r\n");
    emit settings->aboutToShow();
    readable->trigger();
    EXPECT_EQ(test::readFile(list), "feeds=http://a.example/,A\r\ntext=readable\r\n");
    // During an update the whole menu is disabled with the others.
    m_window.setControlsEnabled(false);
    EXPECT_FALSE(settings->menuAction()->isEnabled());
    m_window.setControlsEnabled(true);
}

TEST_F(MainWindowTest, ControlsAreEnabledAndDisabledTogether) {
    const char* controls[] = {"cmdUpdate", "cmdCancel", "AltDate"};
    const char* menus[] = {"mnuFile", "mnuSettings", "mnuHelp"};
    // Both states in turn, so a control stuck in either state fails.
    for (bool enabled : {false, true}) {
        m_window.setControlsEnabled(enabled);
        for (const char* name : controls)
            EXPECT_EQ(child(name)->isEnabled(), enabled) << name;
        for (const char* name : menus)
            EXPECT_EQ(menuAction(name)->isEnabled(), enabled) << name;
    }
}

TEST_F(MainWindowTest, CloseIsRefusedWhileBusyOrCloseButtonDisabled) {
    QSignalSpy ending(&m_window, &MainWindow::programEnding);
    m_window.show();
    struct Case {
        const char* name;
        bool busy;
        bool controlsEnabled;
        bool closes;
    };
    // A close goes through only when the program is not busy and the controls are enabled;
    // disabled controls, as at start-up, refuse it as well.
    const Case cases[] = {
        {"during an update", true, false, false},
        {"busy with the controls enabled", true, true, false},
        {"start-up's disabled controls", false, false, false},
        {"idle", false, true, true},
    };
    for (const Case& c : cases) {
        // runState() is process-wide; the last row leaves it not busy for the tests that follow.
        runState().isBusy = c.busy;
        m_window.setControlsEnabled(c.controlsEnabled);
        // close() returns false when the close is refused.
        EXPECT_EQ(m_window.close(), c.closes) << c.name;
        EXPECT_EQ(m_window.isVisible(), !c.closes) << c.name;
        // The spy counts across rows, so only the final idle row may add the single programEnding
        // signal.
        EXPECT_EQ(ending.size(), c.closes ? 1 : 0) << c.name;
    }
    // Refusing is no failure: nothing was logged.
    EXPECT_TRUE(m_bbs.errorLogLines().isEmpty());
}

TEST_F(MainWindowTest, ClosingEndsTheProgramAndClosesOtherWindows) {
    QSignalSpy ending(&m_window, &MainWindow::programEnding);
    QWidget other;
    other.show();
    m_window.show();
    m_window.setControlsEnabled(true);
    // Closing the main window must also hide other top-level windows, such as this plain widget.
    EXPECT_TRUE(m_window.close());
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(ending.size(), 1);
}

TEST_F(MainWindowTest, EnterUpdatesAndEscapeCloses) {
    m_window.show();
    QSignalSpy ending(&m_window, &MainWindow::programEnding);
    QSignalSpy updates(child<QPushButton>("cmdUpdate"), &QPushButton::clicked);

    // With the controls disabled, Return and Escape must do nothing.
    m_window.setControlsEnabled(false);
    QTest::keyClick(&m_window, Qt::Key_Return);
    QTest::keyClick(&m_window, Qt::Key_Escape);
    EXPECT_EQ(updates.size(), 0);
    EXPECT_EQ(ending.size(), 0);

    m_window.setControlsEnabled(true);
    // Return is sent to the check box, yet it must reach the default Update button.
    QTest::keyClick(child("AltDate"), Qt::Key_Return);
    EXPECT_EQ(updates.size(), 1) << "Enter on the check box belongs to the Update button";
    // Escape from a child widget closes the window, which emits programEnding.
    QTest::keyClick(child("AltDate"), Qt::Key_Escape);
    EXPECT_EQ(ending.size(), 1);
}

TEST_F(MainWindowTest, EnterOnTheFocusedCloseButtonCloses) {
    m_window.show();
    m_window.setControlsEnabled(true);
    QSignalSpy ending(&m_window, &MainWindow::programEnding);
    // Return on the focused Close button must close the window rather than press the default
    // Update button.
    QTest::keyClick(child("cmdCancel"), Qt::Key_Return);
    EXPECT_EQ(ending.size(), 1);
}

TEST_F(MainWindowTest, AltDateCheckBoxAnswersTheUpdatesDateOption) {
    m_window.setControlsEnabled(true);
    // Read through the UpdateView interface, to check that the window answers the date option from
    // its check box.
    const UpdateView& view = m_window;
    m_window.setAltDateChecked(true);
    EXPECT_TRUE(view.useCurrentDateAndTime());
    auto* altDate = child<QCheckBox>("AltDate");
    // Clicked near the left edge at half height, inside the check box, which unchecks it.
    QTest::mouseClick(altDate, Qt::LeftButton, {}, QPoint(4, altDate->height() / 2));
    EXPECT_FALSE(altDate->isChecked());
    EXPECT_FALSE(view.useCurrentDateAndTime());
}

TEST_F(MainWindowTest, UpdateViewWritesLabelsAndTheBusyPointer) {
    m_window.setUpdateStatus("Reading <b>feed</b>");
    m_window.setCurrentFeed("http://news.example.org/rss?a=1&b=2");
    EXPECT_EQ(child<QLabel>("UpdateStatus")->text(), "Reading <b>feed</b>");
    EXPECT_EQ(child<QLabel>("UpdateStatus")->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>("CurrentFeed")->text(), "http://news.example.org/rss?a=1&b=2");

    m_window.setBusyPointer(true);
    // Set twice on purpose: the window must keep a single override cursor, so one call with false
    // brings back the normal pointer.
    m_window.setBusyPointer(true);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    m_window.setBusyPointer(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "one busy pointer, one restore";
}

TEST_F(MainWindowTest, CentresOnTheWholeScreen) {
    m_window.centreOnScreen();
    const QRect screen = m_window.screen()->geometry();
    const QRect frame = m_window.frameGeometry();
    // Integer division: a 1920-wide screen and a 401-wide frame give a left edge of (1920 - 401) /
    // 2 = 759.
    EXPECT_EQ(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
    EXPECT_EQ(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);
}

TEST_F(MainWindowTest, AnotherInstanceBringsTheWindowBack) {
    m_window.showMinimized();
    // From minimized, the window is restored as well as shown.
    m_window.activateFromOtherInstance();
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_FALSE(m_window.isMinimized());
    m_window.hide();
    // From hidden, the window is shown again.
    m_window.activateFromOtherInstance();
    EXPECT_TRUE(m_window.isVisible());
}

TEST_F(MainWindowTest, AboutMenuOpensTheModalAboutBox) {
    m_window.show();
    m_window.setControlsEnabled(true);
    QString seen;
    // The box is modal: look at it and close it from inside its own event loop.
    QTimer::singleShot(0, &m_window, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = modal->objectName();
            modal->close();
        }
    });
    // Backstop: if the first timer missed the box, this one closes any modal widget after five
    // seconds, so the test cannot hang.
    QTimer::singleShot(5000, &m_window, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    // trigger returns only after the modal box has been closed.
    child<QAction>("mnuHelpAbout")->trigger();
    EXPECT_EQ(seen, "frmAbout");
}

} // namespace
} // namespace zeft
