#include "AboutBox.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

#include "app/AppLook.h"
#include "common/RunState.h"
#include "feedlist/WindowFonts.h"

namespace zeft {

namespace {

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    return label;
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// One pixel high line; two of them, shadow over white, draw an etched separator.
void addLine(QWidget* parent, const char* name, int y, const QColor& colour) {
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setGeometry(8, y, 328, 1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
}

} // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("ZEFT - About"));
    setFont(windowFont());
    // Fixed dialog border: no minimise or maximise button, no task bar entry.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(345, 161);

    QLabel* product =
        addLabel(this, "lblProduct", QString::fromLatin1(kAppTitle), QRect(8, 8, 0, 0));
    product->setFont(windowFont(true));
    product->adjustSize();
    // As tall as the title beside it, so that both texts sit on one line.
    product->resize(product->width(), std::max(17, product->height()));
    // The title follows the bold product name at x 40, or a small gap after it where a wider
    // font draws the name past that; its right edge stays.
    const int titleLeft = std::max(40, product->geometry().right() + 1 + kCaptionGap);
    QLabel* title = addLabel(this, "lblTitle", QStringLiteral("- RSS Feed Importer for Brackwater"),
                             QRect(titleLeft, 8, 333 - titleLeft, 17));
    title->setWordWrap(true);
    setTextColour(title, Qt::black);
    addLabel(this, "lblVersion", QStringLiteral("Version ") + runState().appVersion,
             QRect(8, 24, 321, 17));
    addLabel(this, "lblCopyright", QString::fromLatin1(kCopyrightLine), QRect(8, 48, 321, 17));
    addLine(this, "Line1", 80, palette().color(QPalette::Dark));
    addLine(this, "Line2", 81, Qt::white);
    QLabel* disclaimer =
        addLabel(this, "lblDisclaimer",
                 QStringLiteral("If you have any suggestions or comments regarding "
                                "this program, send an email to ") +
                     QString::fromLatin1(kSupportAddress) + QLatin1Char('.'),
                 QRect(8, 88, 329, 33));
    disclaimer->setWordWrap(true);
    setTextColour(disclaimer, Qt::black);

    m_lblWebLink =
        addLabel(this, "lblWebLink", QString::fromLatin1(kWebAddress), QRect(8, 136, 241, 17));
    m_lblWebLink->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont linkFont = windowFont();
    linkFont.setUnderline(true);
    m_lblWebLink->setFont(linkFont);
    setTextColour(m_lblWebLink, Qt::blue);
    m_lblWebLink->setCursor(Qt::PointingHandCursor);
    m_lblWebLink->installEventFilter(this);

    // OK is both the default (Enter) and the cancel button (Esc closes the dialog anyway).
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setGeometry(264, 128, 73, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
    // The maker's web page opens in the desktop's browser on a double click.
    if (watched == m_lblWebLink && event->type() == QEvent::MouseButtonDblClick) {
        QDesktopServices::openUrl(QUrl(m_lblWebLink->text()));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zeft
