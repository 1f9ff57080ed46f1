#pragma once

#include <QDialog>

class QLabel;

namespace zeft {

// The product's own lines of the About box.
inline constexpr auto kCopyrightLine = "Copyright (C) 2006 The ZEFT Developers";
inline constexpr auto kWebAddress = "https://zeft.example.org/";
inline constexpr auto kSupportAddress = "support@zeft.example.org";

// frmAbout: the modal About box, centred over the window it was opened from.
class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_lblWebLink = nullptr;
};

} // namespace zeft
