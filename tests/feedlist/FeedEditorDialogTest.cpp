/*
 * Tests the feed editor dialog against a feed list file in a temporary BBS. Each test writes the
 * file, sets the entry index and builds the dialog through the fixture, then acts on its controls
 * by object name. The tests check the layout and limits, how the chosen entry is read, that OK or
 * Return writes back only that entry, and what typed and pasted text are filtered to. They also
 * check that Cancel, Esc and closing write nothing, and that an index without an entry disables
 * OK.
 */
#include "feedlist/FeedEditorDialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>

#include "WindowTestSupport.h"
#include "feedlist/WindowFonts.h"

namespace zeft {
namespace {

using test::control;
using test::feedListFileOf;
using test::readFile;
using test::TempBbs;
using test::writeFile;

// Seven entries, so every caption ends in "/ 7". The third holds an escaped comma in its URL and a
// padded lower-case name, which the editor shows as "," and "NEWS".
const QByteArray kSevenFeeds = "sysop=Anna\r\nfeeds=http://a/,A;http://b/,B;"
                               "http://c/?q=1%2c2, news ;http://d/,D;http://e/,E;http://f/,F;"
                               "http://g/,G\r\n";

// The editor opened directly, as the list window opens it, on entry `index` of the file.
class FeedEditorTest : public ::testing::Test {
protected:
    // The file and EditIndex must be set before the dialog is built, because the constructor reads
    // them. Each call replaces the previous editor, while the temporary BBS stays the same for the
    // whole test.
    void open(int index, const QByteArray& file = kSevenFeeds) {
        writeFile(path(), file);
        EditIndex() = index;
        m_editor = std::make_unique<FeedEditorDialog>();
        m_editor->show();
    }
    QString path() const { return feedListFileOf(m_bbs); }
    FeedEditorDialog& editor() { return *m_editor; }
    QLineEdit& url() { return control<QLineEdit>(*m_editor, "url"); }
    QLineEdit& database() { return control<QLineEdit>(*m_editor, "database"); }
    QPushButton& ok() { return control<QPushButton>(*m_editor, "cmdOK"); }
    QString frameCaption() { return control<QGroupBox>(*m_editor, "fraFeeds").title(); }
    // The first row: y 16 as laid out, or below the frame's caption and top line where the style
    // draws them lower.
    int firstRow() {
        return std::max(16, control<QGroupBox>(*m_editor, "fraFeeds").contentsRect().top());
    }
    // Where both boxes start: x 72 as laid out, or a few pixels after the wider caption when the
    // font draws a caption past that.
    int boxLeft() {
        int left = 72;
        for (const char* caption : {"lblDatabase", "lblUrl"})
            left = std::max(left, control<QLabel>(*m_editor, caption).geometry().right() + 1 +
                                      kCaptionGap);
        return left;
    }
    // The "feeds" line the file holds now.
    QByteArray feedsLine() {
        // The files end their lines in CRLF, so a split on '\n' leaves a '\r' that chopped(1)
        // drops. No "feeds" line gives an empty array.
        for (const QByteArray& line : readFile(path()).split('\n')) {
            if (line.startsWith("feeds="))
                return line.chopped(1);
        }
        return {};
    }

private:
    TempBbs m_bbs;
    std::unique_ptr<FeedEditorDialog> m_editor;
};

TEST_F(FeedEditorTest, LaysOutItsControls) {
    open(1);
    test::expectFixedDialog(editor(), QSize(297, 121));
    // Each box width is measured from boxLeft, so its right edge stays fixed however far a wide
    // caption pushes it. With boxLeft 72 the database box is 81 wide and the URL box 201.
    test::expectLayout(
        editor(), {
                      {"fraFeeds", QRect(8, 8, 281, 73), "Feed 1 / 7", ""},
                      {"lblDatabase", QRect(8, firstRow(), 0, 0), "Database:", ""},
                      {"database", QRect(boxLeft(), firstRow(), 153 - boxLeft(), 21), "",
                       "The database filename to use for this feed. Note: This should be a unique "
                       "database. This database will be deleted and recreated during each update."},
                      {"lblUrl", QRect(8, firstRow() + 24, 0, 0), "RSS URL:", ""},
                      {"url", QRect(boxLeft(), firstRow() + 24, 273 - boxLeft(), 21), "",
                       "The full URL to the RSS feed."},
                      {"cmdOK", QRect(136, 88, 73, 25), "OK", ""},
                      {"cmdCancel", QRect(216, 88, 73, 25), "Cancel", ""},
                  });
    // However wide the font draws them, no caption runs into its box.
    EXPECT_LT(control<QLabel>(editor(), "lblDatabase").geometry().right(), database().x());
    EXPECT_LT(control<QLabel>(editor(), "lblUrl").geometry().right(), url().x());
    // The URL box's geometry is in the frame's own coordinates, so its bottom is compared with the
    // frame's height to keep it inside the frame.
    EXPECT_LE(url().geometry().bottom(), control<QGroupBox>(editor(), "fraFeeds").height());
    EXPECT_TRUE(control<QGroupBox>(editor(), "fraFeeds").font().bold());
    EXPECT_FALSE(url().font().bold());
    EXPECT_TRUE(ok().isDefault());
    // These limits are the ones that TypedCharactersAreFiltered runs into.
    EXPECT_EQ(database().maxLength(), 8);
    EXPECT_EQ(url().maxLength(), 200);
}

TEST_F(FeedEditorTest, ShowsTheEntryItEdits) {
    open(3);
    EXPECT_EQ(frameCaption(), "Feed 3 / 7");
    EXPECT_EQ(url().text(), "http://c/?q=1,2");
    EXPECT_EQ(database().text(), "NEWS");
    EXPECT_TRUE(ok().isEnabled());
}

TEST_F(FeedEditorTest, OkStoresTheEntryInPlace) {
    open(3);
    // The spaces are trimmed, the commas in the URL are written as %2c and the name is
    // upper-cased. Every other entry and the sysop line stay byte for byte, CRLF included.
    url().setText("  http://c/?q=3,4,5  ");
    database().setText(" news2 ");
    ok().click();
    EXPECT_FALSE(editor().isVisible());
    EXPECT_EQ(readFile(path()), "sysop=Anna\r\nfeeds=http://a/,A;http://b/,B;"
                                "http://c/?q=3%2c4%2c5,NEWS2;http://d/,D;http://e/,E;"
                                "http://f/,F;http://g/,G\r\n");
}

TEST_F(FeedEditorTest, EnterConfirmsAndBothBoxesEmptyStoreAComma) {
    open(1, "feeds=http://a/,A;http://b/,B\r\n");
    url().clear();
    database().clear();
    QTest::keyClick(&editor(), Qt::Key_Return);
    EXPECT_FALSE(editor().isVisible());
    // Both boxes empty still leave an entry in first place, stored as a bare comma, rather than
    // removing it.
    EXPECT_EQ(feedsLine(), "feeds=,;http://b/,B");
}

TEST_F(FeedEditorTest, LowerCaseNameFromTheFileIsStoredInUpperCase) {
    open(2, "feeds=http://a/,A;http://b/,lower\r\n");
    EXPECT_EQ(database().text(), "LOWER");
    ok().click();
    EXPECT_EQ(feedsLine(), "feeds=http://a/,A;http://b/,LOWER");
}

TEST_F(FeedEditorTest, TypedCharactersAreFiltered) {
    struct Case {
        const char* name;
        const char* box;
        QString typed;
        QString shown;
    };
    // Filtering acts on each keystroke. For example, "a.b c/d:e" loses ".", " ", "/" and ":", and
    // the rest is upper-cased to "ABCDE".
    const Case cases[] = {
        {"url refuses ;", "url", "http://x/a;b,c", "http://x/ab,c"},
        {"url stops at 200", "url", QString(250, 'u'), QString(200, 'u')},
        {"database upper-cases", "database", "news", "NEWS"},
        {"database refuses separators", "database", "a;b,c", "ABC"},
        {"database refuses file-name characters", "database", "a.b c/d:e", "ABCDE"},
        {"database stops at 8", "database", "abcdefghij", "ABCDEFGH"},
    };
    // Each case reopens the editor on a freshly written file, so no case sees another case's
    // typing.
    for (const Case& c : cases) {
        open(1);
        QLineEdit& box = control<QLineEdit>(editor(), c.box);
        box.clear();
        QTest::keyClicks(&box, c.typed);
        EXPECT_EQ(box.text(), c.shown) << c.name;
    }
}

TEST_F(FeedEditorTest, BackspaceStillEdits) {
    open(1);
    database().clear();
    QTest::keyClicks(&database(), "abc");
    QTest::keyClick(&database(), Qt::Key_Backspace);
    EXPECT_EQ(database().text(), "AB");
}

TEST_F(FeedEditorTest, PastedTextIsFilteredToo) {
    open(4);
    // The clipboard text carries a ';' and a CRLF, and neither reaches the box.
    QGuiApplication::clipboard()->setText("http://p/?a=1;b=2,c\r\n");
    url().selectAll();
    url().paste();
    EXPECT_EQ(url().text(), "http://p/?a=1b=2,c");
    QGuiApplication::clipboard()->setText("n;e,w.s");
    database().selectAll();
    database().paste();
    EXPECT_EQ(database().text(), "NEWS");
    // Only entry 4 is replaced. The unescaped comma of the pasted URL is stored as %2c, like a
    // typed one.
    ok().click();
    // One entry, not two: the pasted ";" never reaches the file.
    EXPECT_EQ(feedsLine(), "feeds=http://a/,A;http://b/,B;http://c/?q=1%2c2, news ;"
                           "http://p/?a=1b=2%2cc,NEWS;http://e/,E;http://f/,F;http://g/,G");
}

TEST_F(FeedEditorTest, CancelEscAndTheCloseControlWriteNothing) {
    const std::pair<const char*, std::function<void(FeedEditorDialog&)>> ways[] = {
        {"Cancel", [](FeedEditorDialog& e) { control<QPushButton>(e, "cmdCancel").click(); }},
        {"Esc", [](FeedEditorDialog& e) { QTest::keyClick(&e, Qt::Key_Escape); }},
        {"close control", [](FeedEditorDialog& e) { e.close(); }},
    };
    // Each of the three ways reopens the editor on entry 2 and changes both boxes first, so an
    // unwanted write would show in the file.
    for (const auto& [name, close] : ways) {
        open(2);
        const QByteArray before = readFile(path());
        url().setText("http://changed/");
        database().setText("CHANGED");
        close(editor());
        EXPECT_FALSE(editor().isVisible()) << name;
        EXPECT_EQ(readFile(path()), before) << name;
    }
}

TEST_F(FeedEditorTest, IndexWithoutEntryShowsEmptyBoxesAndWritesNothing) {
    // The file holds seven entries, so 0, 8 and -1 each name none.
    for (int index : {0, 8, -1}) {
        open(index);
        const QByteArray before = readFile(path());
        EXPECT_EQ(url().text(), "") << index;
        EXPECT_EQ(database().text(), "") << index;
        EXPECT_FALSE(ok().isEnabled()) << index;
        url().setText("http://typed/");
        // OK is disabled, so Return neither closes the dialog nor writes the typed URL.
        QTest::keyClick(&editor(), Qt::Key_Return);
        EXPECT_TRUE(editor().isVisible()) << index;
        EXPECT_EQ(readFile(path()), before) << index;
    }
}

TEST_F(FeedEditorTest, MissingFileIsCreatedAndLeftEmpty) {
    // No open() here: the file does not exist, and the constructor alone, without a show, creates
    // it empty and counts zero entries.
    EditIndex() = 1;
    FeedEditorDialog editor;
    EXPECT_EQ(control<QGroupBox>(editor, "fraFeeds").title(), "Feed 1 / 0");
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_EQ(readFile(path()), "");
}

TEST_F(FeedEditorTest, LongTextsFromTheFileSurviveAnEdit) {
    const QString longUrl = "http://long/" + QString(300, 'x');
    // The URL is 312 characters and the name 10, both past the box limits. Text loaded from the
    // file still reaches the boxes whole and is written back unchanged.
    open(1, "feeds=" + longUrl.toLatin1() + ",LONGERNAME\r\n");
    EXPECT_EQ(url().text(), longUrl);
    EXPECT_EQ(database().text(), "LONGERNAME");
    ok().click();
    EXPECT_EQ(feedsLine(), "feeds=" + longUrl.toLatin1() + ",LONGERNAME");
}

} // namespace
} // namespace zeft
