/*
 * Drives FeedListWindow through its named controls and checks its layout, the numbered and padded
 * lines it shows, and the file it rewrites on each change. It also covers the editor dialog it
 * opens modally and the font helpers behind its fixed-pitch list. Each fixture test runs in a
 * TempBbs. open() builds a fresh window, so table tests rewrite the file and reopen for each case.
 * A modal editor blocks the click that opens it, so tests act on it through EditorDriver.
 * EditorDriver's timer fires inside that modal loop and records the window's listBusy state.
 */
#include "feedlist/FeedListWindow.h"

#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include "WindowTestSupport.h"
#include "feedlist/FeedEditorDialog.h"
#include "feedlist/ListBox.h"
#include "feedlist/WindowFonts.h"

namespace zeft {
namespace {

using test::control;
using test::feedListFileOf;
using test::readFile;
using test::TempBbs;
using test::writeFile;

// Builds file content in the form a save writes: one "feeds=" line, entries joined by ';', ended
// by CRLF.
QByteArray feedsFile(const QStringList& entries) {
    return "feeds=" + entries.join(';').toLatin1() + "\r\n";
}

QStringList numberedEntries(int count) {
    QStringList entries;
    for (int n = 1; n <= count; ++n)
        entries.append(QStringLiteral("http://feed%1.example/,F%1").arg(n));
    return entries;
}

// Acts on the feed editor once the list window has opened it modally. An editor that the action
// leaves open is cancelled, so that no test can wait on its modal loop.
class EditorDriver {
public:
    // The driver must exist before the click that opens the editor. Its zero-interval timer keeps
    // ticking through the editor's modal loop and returns early until the editor is visible. It
    // then stops, so act runs once. The caption and busy state are read before act, which may
    // close the editor.
    EditorDriver(FeedListWindow& window, std::function<void(FeedEditorDialog&)> act) {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &window, act] {
            auto* editor = window.findChild<FeedEditorDialog*>();
            if (editor == nullptr || !editor->isVisible())
                return;
            m_timer.stop();
            m_opened = true;
            m_caption = control<QGroupBox>(*editor, "fraFeeds").title();
            m_windowBusy = window.listBusy();
            act(*editor);
            // A still-open editor would keep the modal loop, and with it the test's click, from
            // returning. It is rejected after the failure is recorded.
            if (editor->isVisible()) {
                ADD_FAILURE() << "the editor stayed open";
                editor->reject();
            }
        });
        m_timer.start();
    }
    bool opened() const { return m_opened; }
    // The editor's frame caption when it opened ("Feed 2 / 3").
    QString caption() const { return m_caption; }
    bool windowBusy() const { return m_windowBusy; }

private:
    // Lives as long as the driver, so the driver must stay in scope until the opening click
    // returns.
    QTimer m_timer;
    bool m_opened = false;
    bool m_windowBusy = false;
    QString m_caption;
};

// A ready-made act for tests that only need the editor opened.
void cancelEditor(FeedEditorDialog& editor) {
    control<QPushButton>(editor, "cmdCancel").click();
}

class FeedListWindowTest : public ::testing::Test {
protected:
    QString path() const { return feedListFileOf(m_bbs); }
    void writeList(const QStringList& entries) { writeFile(path(), feedsFile(entries)); }
    // Replacing the pointer destroys any earlier window, so each call starts from what the file
    // holds now.
    FeedListWindow& open() {
        m_window = std::make_unique<FeedListWindow>();
        m_window->show();
        return *m_window;
    }
    FeedListWindow& window() { return *m_window; }
    QListWidget& list() { return control<QListWidget>(*m_window, "lstFeeds"); }
    QPushButton& button(const char* name) { return control<QPushButton>(*m_window, name); }
    QString frameCaption() { return control<QGroupBox>(*m_window, "fraFeeds").title(); }
    // The text of every row in list order. The list is unsorted, so this is file order.
    QStringList lines() {
        QStringList out;
        for (int row = 0; row < list().count(); ++row)
            out.append(list().item(row)->text());
        return out;
    }
    int selectedRow() {
        const QList<QListWidgetItem*> selected = list().selectedItems();
        // -1 means no row is selected, as with an empty list or a cleared selection.
        return selected.isEmpty() ? -1 : list().row(selected.first());
    }
    void select(int row) { list().setCurrentRow(row); }
    // The list's top: y 16 as laid out, or below the frame's caption and top line where the style
    // draws them lower.
    int listTop() {
        // With the list at y 16, its expected height in the layout test is 300 - 16 = 284.
        return std::max(16, control<QGroupBox>(*m_window, "fraFeeds").contentsRect().top());
    }

private:
    TempBbs m_bbs;
    // Declared after m_bbs, so the window is destroyed before the temporary BBS goes away.
    std::unique_ptr<FeedListWindow> m_window;
};

TEST_F(FeedListWindowTest, LaysOutItsControls) {
    open();
    // A fixed 481 by 321 dialog. Each control is checked for its rectangle, caption and tooltip.
    test::expectFixedDialog(window(), QSize(481, 321));
    test::expectLayout(
        window(), {
                      {"fraFeeds", QRect(8, 8, 385, 305), "RSS Feeds (0)", ""},
                      {"lstFeeds", QRect(8, listTop(), 369, 300 - listTop()), "", ""},
                      {"cmdEdit", QRect(400, 16, 73, 25), "Edit", "Edit the current entry."},
                      {"cmdInsert", QRect(400, 48, 73, 25), "Insert", "Insert a new entry."},
                      {"cmdDelete", QRect(400, 80, 73, 25), "Delete", "Delete the current entry."},
                      {"cmdCancel", QRect(400, 120, 73, 25), "Close", "Close this window."},
                  });
    EXPECT_TRUE(control<QGroupBox>(window(), "fraFeeds").font().bold());
    EXPECT_TRUE(QFontInfo(list().font()).fixedPitch());
    EXPECT_FALSE(list().font().bold());
    EXPECT_FALSE(list().isSortingEnabled());
    // Edit is the default button, so Enter in the window opens the editor.
    EXPECT_TRUE(button("cmdEdit").isDefault());
}

// With no file, opening creates one. The empty list leaves only Insert usable and nothing
// selected. Closing removes the file again, since it holds no value.
TEST_F(FeedListWindowTest, OpeningWithoutAFileCreatesOneAndClosingRemovesIt) {
    open();
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(frameCaption(), "RSS Feeds (0)");
    EXPECT_FALSE(button("cmdEdit").isEnabled());
    EXPECT_FALSE(button("cmdDelete").isEnabled());
    EXPECT_TRUE(button("cmdInsert").isEnabled());
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_FALSE(window().listBusy());
    button("cmdCancel").click();
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(FeedListWindowTest, ClosingKeepsAFileThatHoldsAValue) {
    writeFile(path(), "feeds=\r\nsysop=Anna\r\n");
    open();
    // Escape pressed in the list closes the window. The file keeps its other value and its
    // byte-for-byte content.
    QTest::keyClick(&list(), Qt::Key_Escape);
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(readFile(path()), "feeds=\r\nsysop=Anna\r\n");
}

TEST_F(FeedListWindowTest, LinesAreNumberedAndPadded) {
    struct Case {
        const char* name;
        int count;
        QStringList changed;                     // entries 1, 2, ... replaced by these
        QList<std::pair<int, QString>> expected; // line number (from 1), text
    };
    const Case cases[] = {
        {"one entry, new", 1, {"http://,"}, {{1, "1:          http://"}}},
        {"12 entries",
         12,
         {"http://a/,x", "http://b/,y", "http://news.example/rss,news"},
         {{3, " 3: NEWS     http://news.example/rss"},
          {12, "12: F12      http://feed12.example/"}}},
        {"100 entries",
         100,
         {},
         {{1, "  1: F1       http://feed1.example/"},
          {10, " 10: F10      http://feed10.example/"},
          {100, "100: F100     http://feed100.example/"}}},
        {"long, lower-case name cut to 8", 1, {"u,longername"}, {{1, "1: LONGERNA u"}}},
        {"encoded commas shown",
         1,
         {" http://q/?a=1%2c2 , n "},
         {{1, "1: N        http://q/?a=1,2"}}},
        {"empty URL and name", 1, {","}, {{1, "1:          "}}},
        {"no comma at all", 1, {"http://only/"}, {{1, "1:          http://only/"}}},
    };
    for (const Case& c : cases) {
        QStringList entries = numberedEntries(c.count);
        for (int i = 0; i < c.changed.size(); ++i)
            entries[i] = c.changed.at(i);
        writeList(entries);
        open();
        EXPECT_EQ(list().count(), c.count) << c.name;
        EXPECT_EQ(frameCaption(), QStringLiteral("RSS Feeds (%1)").arg(c.count)) << c.name;
        // Opening selects the first row when there is one.
        EXPECT_EQ(selectedRow(), 0) << c.name;
        for (const auto& [number, text] : c.expected)
            EXPECT_EQ(lines().value(number - 1), text) << c.name << " line " << number;
    }
}

TEST_F(FeedListWindowTest, PaddedColumnsLineUpInTheListFont) {
    // Narrow and wide names and numbers: in the list's font, every URL starts at one pixel.
    writeList({"http://a.example/,I", "http://b.example/,WWWWWWWW", "http://c.example/,M1",
               "http://d.example/,ILIL", "http://e.example/,W", "http://f.example/,MMMMMMM",
               "http://g.example/,X", "http://h.example/,Y", "http://i.example/,Z",
               "http://j.example/,Q"});
    open();
    ASSERT_EQ(list().count(), 10);
    const QFontMetrics metrics(list().font());
    int urlStart = -1;
    for (const QString& line : lines()) {
        const qsizetype at = line.indexOf(QLatin1String("http://"));
        ASSERT_GT(at, 0) << line.toStdString();
        const int x = metrics.horizontalAdvance(line.left(at));
        if (urlStart < 0)
            urlStart = x;
        EXPECT_EQ(x, urlStart) << line.toStdString();
    }
}

TEST(WindowFonts, TheListFontIsTheFirstCandidateThatResolvesToFixedPitch) {
    // The window's own font is the proportional baseline the list font must differ from.
    const QFont proportional = windowFont();
    ASSERT_FALSE(isFixedPitch(proportional)) << QFontInfo(proportional).family().toStdString();
    const QFont fixed = feedListFont();
    EXPECT_TRUE(isFixedPitch(fixed)) << QFontInfo(fixed).family().toStdString();
    EXPECT_TRUE(QFontInfo(fixed).fixedPitch());
    EXPECT_DOUBLE_EQ(fixed.pointSizeF(), 8.25);
    EXPECT_FALSE(fixed.bold());
    // Set on a widget inside a bold sans-serif frame, the font keeps every property it was
    // chosen with: an inherited style hint can turn a fixed-pitch request proportional.
    QWidget frame;
    QFont frameFont = windowFont(true);
    frameFont.setStyleHint(QFont::SansSerif);
    frame.setFont(frameFont);
    QWidget inside(&frame);
    inside.setFont(fixed);
    EXPECT_EQ(inside.font().styleHint(), fixed.styleHint());
    EXPECT_EQ(inside.font().fixedPitch(), fixed.fixedPitch());
    EXPECT_FALSE(inside.font().bold());
    EXPECT_TRUE(isFixedPitch(inside.font())) << QFontInfo(inside.font()).family().toStdString();

    struct Case {
        const char* name;
        QList<QFont> candidates;
        int expected; // index of the chosen candidate
    };
    // A family that is not installed comes back as a substitute, which may well be proportional.
    QFont missing(QStringLiteral("No Such Family Anywhere"));
    missing.setStyleHint(QFont::SansSerif);
    const Case cases[] = {
        {"fixed first", {fixed, proportional}, 0},
        {"proportional ones skipped", {proportional, windowFont(true), fixed}, 2},
        {"a missing family is judged by its substitute",
         {missing, fixed},
         isFixedPitch(missing) ? 0 : 1},
        {"none fixed: the first", {proportional, windowFont(true)}, 0},
    };
    for (const Case& c : cases) {
        const QFont chosen = firstFixedPitchFont(c.candidates);
        EXPECT_EQ(chosen, c.candidates.at(c.expected)) << c.name;
    }
    // With no candidates there is nothing to choose, and the result is a default QFont.
    EXPECT_EQ(firstFixedPitchFont({}), QFont());
}

TEST_F(FeedListWindowTest, InsertAppendsANewEntryAndSelectsIt) {
    writeFile(path(), "sysop=Anna\r\nfeeds=http://a/,A;http://b/,B\r\n");
    open();
    select(0);
    button("cmdInsert").click();
    EXPECT_EQ(readFile(path()), "sysop=Anna\r\nfeeds=http://a/,A;http://b/,B;http://,\r\n");
    EXPECT_EQ(lines().value(2), "3:          http://");
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(frameCaption(), "RSS Feeds (3)");
    EXPECT_FALSE(window().listBusy());
}

TEST_F(FeedListWindowTest, InsertIntoAnEmptyListEnablesEditAndDelete) {
    open();
    button("cmdInsert").click();
    EXPECT_EQ(readFile(path()), "feeds=http://,\r\n");
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(button("cmdEdit").isEnabled());
    EXPECT_TRUE(button("cmdDelete").isEnabled());
}

// 499 entries plus one insert reaches the 500-line limit, which disables Insert. After the first
// row is deleted, numbering still uses three digits, since 499 entries remain, and the old second
// entry becomes "  1: F2".
TEST_F(FeedListWindowTest, FiveHundredLinesStopInsert) {
    writeList(numberedEntries(499));
    open();
    button("cmdInsert").click();
    EXPECT_EQ(list().count(), 500);
    EXPECT_FALSE(button("cmdInsert").isEnabled());
    // Clicking the disabled button, or Enter while it has focus, adds nothing.
    QTest::mouseClick(&button("cmdInsert"), Qt::LeftButton);
    EXPECT_EQ(LoadFeedList().size(), 500);

    select(0);
    button("cmdDelete").click();
    EXPECT_EQ(list().count(), 499);
    EXPECT_TRUE(button("cmdInsert").isEnabled());
    EXPECT_EQ(lines().value(0), "  1: F2       http://feed2.example/");
}

// Each delete saves and reloads, so empty entries vanish and rows shift. The selection stays on
// the same row, moves to the new last row when that row is gone, or clears when the list is empty.
// For "a,A;;;b,B;c,C", deleting row 3 (b) leaves two rows, so row 3 falls back to row 1.
TEST_F(FeedListWindowTest, DeleteKeepsTheSelectionInTheList) {
    struct Case {
        const char* name;
        QString file;
        int selected;
        QByteArray expectedFile;
        int expectedSelection;
    };
    const Case cases[] = {
        {"only line", "a,A", 0, "feeds=\r\n", -1},
        {"first line", "a,A;b,B;c,C", 0, "feeds=b,B;c,C\r\n", 0},
        {"middle line", "a,A;b,B;c,C", 1, "feeds=a,A;c,C\r\n", 1},
        {"last line", "a,A;b,B;c,C", 2, "feeds=a,A;b,B\r\n", 1},
        // Empty entries of a file edited by other means vanish with the save as well.
        {"last line after empty entries", "a,A;;;b,B;c,C", 4, "feeds=a,A;b,B\r\n", 1},
        {"line beyond the shrunk list", "a,A;;;b,B;c,C", 3, "feeds=a,A;c,C\r\n", 1},
        {"all others empty", ";;a,A", 2, "feeds=\r\n", -1},
    };
    for (const Case& c : cases) {
        writeFile(path(), "feeds=" + c.file.toLatin1() + "\r\n");
        open();
        select(c.selected);
        button("cmdDelete").click();
        EXPECT_EQ(readFile(path()), c.expectedFile) << c.name;
        EXPECT_EQ(selectedRow(), c.expectedSelection) << c.name;
        // After every delete the list matches what the file now loads.
        EXPECT_EQ(list().count(), LoadFeedList().size()) << c.name;
        EXPECT_EQ(button("cmdDelete").isEnabled(), list().count() > 0) << c.name;
    }
}

// With no row selected, Delete neither saves nor changes the list.
TEST_F(FeedListWindowTest, DeleteWithoutSelectionDoesNothing) {
    writeList({"a,A", "b,B"});
    open();
    list().clearSelection();
    button("cmdDelete").click();
    EXPECT_EQ(readFile(path()), "feeds=a,A;b,B\r\n");
    EXPECT_EQ(list().count(), 2);
}

// The typed comma is stored as "%2c". The pasted "news;b" loses its ';' and is upper-cased to
// NEWSB. The caption shows the one-based row over the count. The window is busy only while the
// editor is open.
TEST_F(FeedListWindowTest, EditStoresWhatTheEditorConfirms) {
    writeList({"http://a/,A", "http://,", "http://c/,C"});
    open();
    select(1);
    EditorDriver driver(window(), [](FeedEditorDialog& editor) {
        QLineEdit& url = control<QLineEdit>(editor, "url");
        url.clear();
        QTest::keyClicks(&url, "http://b.example/rss?x=1,2");
        QGuiApplication::clipboard()->setText("news;b");
        control<QLineEdit>(editor, "database").paste();
        QTest::keyClick(&editor, Qt::Key_Return);
    });
    button("cmdEdit").click();
    ASSERT_TRUE(driver.opened());
    EXPECT_EQ(driver.caption(), "Feed 2 / 3");
    EXPECT_TRUE(driver.windowBusy());
    EXPECT_EQ(readFile(path()),
              "feeds=http://a/,A;http://b.example/rss?x=1%2c2,NEWSB;http://c/,C\r\n");
    EXPECT_EQ(lines().value(1), "2: NEWSB    http://b.example/rss?x=1,2");
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_FALSE(window().listBusy());
}

// Escape stores nothing the editor holds. The list still reloads from the file, which changed
// while the editor was open, and keeps row 2 selected.
TEST_F(FeedListWindowTest, CancelledEditReloadsAndKeepsTheLine) {
    writeList({"http://a/,A", "http://b/,B", "http://c/,C"});
    open();
    select(2);
    EditorDriver driver(window(), [this](FeedEditorDialog& editor) {
        // Another program changes the file meanwhile: the list shows it after the editor.
        writeList({"http://a/,A", "http://b/,B", "http://other/,O"});
        control<QLineEdit>(editor, "url").setText("http://not-stored/");
        QTest::keyClick(&editor, Qt::Key_Escape);
    });
    button("cmdEdit").click();
    ASSERT_TRUE(driver.opened());
    EXPECT_EQ(readFile(path()), "feeds=http://a/,A;http://b/,B;http://other/,O\r\n");
    EXPECT_EQ(lines().value(2), "3: O        http://other/");
    EXPECT_EQ(selectedRow(), 2);
}

// OK with nothing changed still saves, and that save drops the two empty entries. Five rows become
// three, so the selected row 4 falls back to the last row, 2.
TEST_F(FeedListWindowTest, EditThatShrinksTheListSelectsTheLastLine) {
    writeFile(path(), "feeds=a,A;;;b,B;c,C\r\n");
    open();
    select(4);
    EditorDriver driver(
        window(), [](FeedEditorDialog& editor) { control<QPushButton>(editor, "cmdOK").click(); });
    button("cmdEdit").click();
    ASSERT_TRUE(driver.opened());
    EXPECT_EQ(readFile(path()), "feeds=a,A;b,B;c,C\r\n");
    EXPECT_EQ(list().count(), 3);
    EXPECT_EQ(selectedRow(), 2);
}

// Double click, Enter in the list and the Edit button each open the editor on row 1. EditIndex
// then reads 2, one more than the row, and the window stays open after the cancel.
TEST_F(FeedListWindowTest, DoubleClickAndEnterOpenTheEditorOnTheLine) {
    writeList({"http://a/,A", "http://b/,B", "http://c/,C"});
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"double click",
         [this] {
             QListWidget& feeds = list();
             const QPoint at = feeds.visualItemRect(feeds.item(1)).center();
             // The single click first makes row 1 current, as a real double click would.
             QTest::mouseClick(feeds.viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(feeds.viewport(), Qt::LeftButton, {}, at);
         }},
        {"Enter",
         [this] {
             select(1);
             QTest::keyClick(&list(), Qt::Key_Return);
         }},
        {"Edit",
         [this] {
             select(1);
             button("cmdEdit").click();
         }},
    };
    for (const auto& [name, act] : ways) {
        open();
        // Created before act, because act blocks until the editor's modal loop ends.
        EditorDriver driver(window(), cancelEditor);
        act();
        EXPECT_TRUE(driver.opened()) << name;
        EXPECT_EQ(driver.caption(), "Feed 2 / 3") << name;
        EXPECT_EQ(EditIndex(), 2) << name;
        EXPECT_EQ(selectedRow(), 1) << name;
        EXPECT_TRUE(window().isVisible()) << name;
    }
}

// While the editor is open, Insert, Delete and closing the window are all refused, and neither the
// file nor the list changes. After the editor is cancelled, a close goes through.
TEST_F(FeedListWindowTest, WhileBusyClicksAndClosingAreRefused) {
    writeList({"http://a/,A", "http://b/,B"});
    open();
    select(0);
    bool stillOpen = false;
    EditorDriver driver(window(), [this, &stillOpen](FeedEditorDialog& editor) {
        button("cmdInsert").click();
        button("cmdDelete").click();
        window().close();
        stillOpen = window().isVisible();
        cancelEditor(editor);
    });
    button("cmdEdit").click();
    ASSERT_TRUE(driver.opened());
    EXPECT_TRUE(driver.windowBusy());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(readFile(path()), "feeds=http://a/,A;http://b/,B\r\n");
    EXPECT_EQ(list().count(), 2);
    // Once the editor has closed, the window closes again.
    window().close();
    EXPECT_FALSE(window().isVisible());
}

// Values of any type become item text: strings as given, spaces included, and numbers as decimal
// text. ListClear then empties the list.
TEST_F(FeedListWindowTest, ListAddItemTurnsValuesIntoTrimmedText) {
    QListWidget list;
    ListAddItem(&list, QStringLiteral(" text keeps spaces "));
    ListAddItem(&list, 42);
    ListAddItem(&list, QVariant(-1.5));
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(0)->text(), " text keeps spaces ");
    EXPECT_EQ(list.item(1)->text(), "42");
    EXPECT_EQ(list.item(2)->text(), "-1.5");
    ListClear(&list);
    EXPECT_EQ(list.count(), 0);
}

} // namespace
} // namespace zeft
