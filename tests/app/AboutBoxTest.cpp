/*
 * Checks the about dialog and the message-box factory through Qt's object tree. Each test builds a
 * fresh AboutBox, finds its widgets by object name, and compares texts, fonts, pixel geometry and
 * key and mouse behaviour against fixed expectations. The web-link test replaces the desktop URL
 * handler for https with a recorder object, so no browser starts, and removes the handler
 * afterwards. The last test gives createMessageBox a table of texts, captions and icons and checks
 * the QMessageBox it returns.
 */
#include "app/AboutBox.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <algorithm>

#include <gtest/gtest.h>

#include "app/MessageBoxAdapter.h"
#include "feedlist/WindowFonts.h"

namespace zeft {
namespace {

// Stands in for the desktop's browser.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Every URL handed to the handler, in order; the double-click test expects exactly one.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this slot by its name once the object is registered as the handler
    // for a scheme.
    void open(const QUrl& url) { urls.append(url); }
};

// Returns a placeholder that names the label instead of dereferencing null, so a missing label
// fails the comparison with its name in the message rather than crashing the test.
QString labelText(const AboutBox& box, const char* name) {
    const auto* label = box.findChild<QLabel*>(QLatin1String(name));
    return label != nullptr ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

TEST(AboutBox, ShowsTheProductsTexts) {
    AboutBox box;
    EXPECT_EQ(box.objectName(), "frmAbout");
    EXPECT_EQ(box.windowTitle(), "ZEFT - About");
    EXPECT_EQ(box.size(), QSize(345, 161));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"lblProduct", "ZEFT"},
        {"lblTitle", "- RSS Feed Importer for Brackwater"},
        {"lblVersion", "Version 1.5.061206"},
        {"lblCopyright", QString::fromLatin1(kCopyrightLine)},
        {"lblDisclaimer", "If you have any suggestions or comments regarding this program, send "
                          "an email to support@zeft.example.org."},
        {"lblWebLink", "https://zeft.example.org/"},
    };
    // The row name is streamed after each comparison, so a failure says which label differed.
    for (const Case& c : cases)
        EXPECT_EQ(labelText(box, c.name).toStdString(), c.text.toStdString()) << c.name;
    EXPECT_TRUE(box.findChild<QLabel*>("lblProduct")->font().bold());
    EXPECT_TRUE(box.findChild<QLabel*>("lblWebLink")->font().underline());
}

TEST(AboutBox, LayoutInPixels) {
    AboutBox box;
    struct Case {
        const char* name;
        QRect geometry;
    };
    const Case cases[] = {
        {"lblVersion", QRect(8, 24, 321, 17)},    {"lblCopyright", QRect(8, 48, 321, 17)},
        {"lblDisclaimer", QRect(8, 88, 329, 33)}, {"lblWebLink", QRect(8, 136, 241, 17)},
        {"cmdOK", QRect(264, 128, 73, 25)},       {"Line1", QRect(8, 80, 328, 1)},
        {"Line2", QRect(8, 81, 328, 1)},
    };
    for (const Case& c : cases) {
        const auto* widget = box.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
    }
    // The title follows the bold product name at x 40, or a few pixels after it when the font
    // draws the name wider; its right edge stays, and the two never overlap.
    const QRect product = box.findChild<QWidget*>("lblProduct")->geometry();
    const QRect title = box.findChild<QWidget*>("lblTitle")->geometry();
    EXPECT_EQ(product.topLeft(), QPoint(8, 8));
    // For example, a product label whose right edge is at x 50 puts the title at 51 + kCaptionGap;
    // a product label short enough that this sum stays at or below 40 leaves the title at 40.
    EXPECT_EQ(title.left(), std::max(40, product.right() + 1 + kCaptionGap));
    EXPECT_GT(title.left(), product.right());
    EXPECT_EQ(title.top(), 8);
    // QRect::right() is left + width - 1, so the title keeps the right edge of a 293-wide label at
    // x 40, which is x 332, whatever its left edge turns out to be.
    EXPECT_EQ(title.right(), 40 + 293 - 1);
    EXPECT_EQ(title.height(), 17);
    // Both as tall, so that their texts, centred alike, share one line.
    EXPECT_EQ(product.height(),
              std::max(17, box.findChild<QLabel*>("lblProduct")->sizeHint().height()));
}

TEST(AboutBox, OkAndEscapeCloseIt) {
    // A fresh box for each key, because the first key press hides the box.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        AboutBox box;
        box.show();
        // finished is emitted once whether the dialog is accepted or rejected, so one spy covers
        // both keys.
        QSignalSpy finished(&box, &QDialog::finished);
        QTest::keyClick(&box, Qt::Key(key));
        EXPECT_EQ(finished.size(), 1) << "key " << key;
        EXPECT_FALSE(box.isVisible()) << "key " << key;
    }
    AboutBox box;
    box.show();
    auto* ok = box.findChild<QPushButton*>("cmdOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    // Being the default button is what lets Return, above, act as OK.
    EXPECT_TRUE(ok->isDefault());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
}

TEST(AboutBox, DoubleClickOpensTheWebAddress) {
    UrlRecorder browser;
    // Registering the recorder for https makes QDesktopServices::openUrl call its open slot
    // instead of the desktop's browser.
    QDesktopServices::setUrlHandler("https", &browser, "open");
    {
        // The box lives in its own scope and is destroyed before the handler is unset below.
        AboutBox box;
        box.show();
        auto* link = box.findChild<QLabel*>("lblWebLink");
        ASSERT_NE(link, nullptr);
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_TRUE(browser.urls.isEmpty()) << "a single click opens nothing";
        QTest::mouseDClick(link, Qt::LeftButton);
    }
    // The handler is unset before the assertions, so an early return from a failed ASSERT cannot
    // leave the recorder registered for later tests.
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(browser.urls.size(), 1);
    EXPECT_EQ(browser.urls.at(0), QUrl("https://zeft.example.org/"));
}

TEST(MessageBoxAdapter, BuildsTheBoxAsAsked) {
    struct Case {
        const char* name;
        QString text;
        QString caption;
        MessageIcon icon;
        QString shown;
        QMessageBox::Icon shownIcon;
    };
    // Each row gives the input, the text expected on screen after CRLF line ends become LF, and
    // the Qt icon that the adapter's icon must map to.
    const Case cases[] = {
        {"reported failure", "Err: GetUrl\r\nPermission denied", "ZEFT", MessageIcon::None,
         "Err: GetUrl\nPermission denied", QMessageBox::NoIcon},
        {"help", "a\r\nb", "ZEFT Command Line Parameters", MessageIcon::Information, "a\nb",
         QMessageBox::Information},
        {"markup stays text", "<b>x</b>", "ZEFT", MessageIcon::None, "<b>x</b>",
         QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        const auto box = createMessageBox(c.text, c.caption, c.icon);
        EXPECT_EQ(box->windowTitle(), c.caption) << c.name;
        EXPECT_EQ(box->text(), c.shown) << c.name;
        // Plain text format keeps markup such as <b>x</b> shown literally, as the third row
        // checks.
        EXPECT_EQ(box->textFormat(), Qt::PlainText) << c.name;
        EXPECT_EQ(box->icon(), c.shownIcon) << c.name;
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok) << c.name;
    }
}

} // namespace
} // namespace zeft

#include "AboutBoxTest.moc"
