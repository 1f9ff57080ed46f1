/*
 * Turns message-box requests into modal Qt dialogs: createMessageBox builds each box, and
 * installMessageBoxAdapter registers a handler that builds and runs one per request.
 */
#include "MessageBoxAdapter.h"

#include "app/AppLook.h"
#include "feedlist/WindowFonts.h"

namespace zeft {

std::unique_ptr<QMessageBox> createMessageBox(const QString& text, const QString& caption,
                                              MessageIcon icon) {
    auto box = std::make_unique<QMessageBox>();
    box->setFont(windowFont());
    box->setWindowTitle(caption);
    box->setTextFormat(Qt::PlainText);
    // The program's texts end their lines with CR LF; the label breaks at LF alone.
    box->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box->setIcon(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    // With OK as the escape button, Escape or closing the window dismisses the box as if OK were
    // pressed.
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

void installMessageBoxAdapter() {
    setMessageBoxHandler([](const QString& text, const QString& caption, MessageIcon icon) {
        // exec blocks until the box is dismissed, and the unique_ptr deletes the box when this
        // statement ends.
        createMessageBox(text, caption, icon)->exec();
    });
}

} // namespace zeft
