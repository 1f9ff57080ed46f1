#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "app/AboutBox.h"
#include "app/AppLook.h"
#include "common/EventLoop.h"
#include "common/Failure.h"
#include "common/RunState.h"
#include "feedlist/FeedList.h"
#include "feedlist/FeedListWindow.h"
#include "feedlist/WindowFonts.h"
#include "update/UpdateDriver.h"

namespace zeft {

namespace {

const QString kWindowName = QStringLiteral("frmMain");

QLabel* addLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(windowFont());
    // Status texts come from feeds: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A caption at the left and the label it names beside it. The label keeps its place of the
// pixel layout (x 48, 240 wide) unless a wider font draws the caption past it; then it starts
// a small gap after the caption and keeps its right edge. It is at least one line of its font tall.
QLabel* addCaptionedLabel(QWidget* parent, const char* captionName, const QString& captionText,
                          const char* name, int top) {
    QLabel* caption = addLabel(parent, captionName, captionText);
    caption->move(8, top);
    caption->adjustSize();
    QLabel* label = addLabel(parent, name, QString());
    constexpr int kLeft = 48;
    constexpr int kRight = kLeft + 240;
    const int left = std::max(kLeft, caption->geometry().right() + 1 + kCaptionGap);
    label->setGeometry(left, top, kRight - left, std::max(13, label->fontMetrics().height()));
    return label;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(kWindowName);
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setWindowIcon(zeftIcon());
    setFont(windowFont());
    // Fixed single border: a minimise button, no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    buildMenus();
    buildControls();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
}

MainWindow::~MainWindow() {
    setBusyPointer(false);
}

void MainWindow::buildMenus() {
    auto addMenu = [this](const char* name, const QString& title) {
        QMenu* menu = menuBar()->addMenu(title);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    auto addItem = [](QMenu* menu, const char* name, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    m_mnuFile = addMenu("mnuFile", QStringLiteral("&File"));
    connect(addItem(m_mnuFile, "mnuFileExit", QStringLiteral("E&xit")), &QAction::triggered, this,
            &QWidget::close);
    m_mnuSettings = addMenu("mnuSettings", QStringLiteral("&Settings"));
    connect(addItem(m_mnuSettings, "mnuSettingsConfig", QStringLiteral("ZEFT &Configuration")),
            &QAction::triggered, this, &MainWindow::onConfigTriggered);
    m_mnuSettingsReadable =
        addItem(m_mnuSettings, "mnuSettingsReadable", QStringLiteral("&Readable Message Text"));
    m_mnuSettingsReadable->setCheckable(true);
    connect(m_mnuSettingsReadable, &QAction::triggered, this, &MainWindow::onReadableTriggered);
    // The feed list file may have changed since (another program, the feed list window): the
    // item shows what the file says each time the menu opens.
    connect(m_mnuSettings, &QMenu::aboutToShow, this, &MainWindow::showReadableSetting);
    m_mnuHelp = addMenu("mnuHelp", QStringLiteral("&Help"));
    connect(addItem(m_mnuHelp, "mnuHelpAbout", QStringLiteral("&About")), &QAction::triggered, this,
            &MainWindow::onAboutTriggered);
}

void MainWindow::buildControls() {
    auto* client = new QWidget(this);
    client->setFixedSize(393, 97);
    setCentralWidget(client);

    m_fraStatus = new QGroupBox(QStringLiteral("Update Status"), client);
    m_fraStatus->setObjectName(QStringLiteral("fraStatus"));
    m_fraStatus->setGeometry(8, 8, 297, 57);
    m_fraStatus->setFont(windowFont(true));
    // The rows sit 16 pixels apart from y 16, or lower where the style draws the frame's bold
    // caption and top line further down, so that the line never runs through the first row.
    const int firstRow = std::max(16, m_fraStatus->contentsRect().top());
    m_updateStatus = addCaptionedLabel(m_fraStatus, "lblUpdateStatus", QStringLiteral("Status:"),
                                       "UpdateStatus", firstRow);
    m_currentFeed = addCaptionedLabel(m_fraStatus, "lblCurrentFeed", QStringLiteral("Feed:"),
                                      "CurrentFeed", firstRow + 16);

    m_altDate = new QCheckBox(QStringLiteral("Use Current Date and Time"), client);
    m_altDate->setObjectName(QStringLiteral("AltDate"));
    // 161 pixels hold the caption in Tahoma; a wider substitute font gets the room it needs.
    m_altDate->setGeometry(8, 72, std::max(161, m_altDate->sizeHint().width()), 17);
    m_altDate->setToolTip(QStringLiteral("If enabled, ZEFT will ignore any publish dates and use "
                                         "the current date and time for the database entry."));

    m_cmdUpdate = new QPushButton(QStringLiteral("Update"), client);
    m_cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    m_cmdUpdate->setGeometry(312, 8, 73, 25);
    m_cmdUpdate->setDefault(true);
    m_cmdUpdate->setToolTip(QStringLiteral("Update the databases with the current information."));
    connect(m_cmdUpdate, &QPushButton::clicked, this, &MainWindow::onUpdateClicked);

    m_cmdCancel = new QPushButton(QStringLiteral("Close"), client);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setGeometry(312, 40, 73, 25);
    // Enter on a focused button presses that button, as on the BBS machine's own windows.
    m_cmdCancel->setAutoDefault(true);
    m_cmdCancel->setToolTip(QStringLiteral("Exit the program."));
    connect(m_cmdCancel, &QPushButton::clicked, this, &QWidget::close);
}

void MainWindow::setUpdateStatus(const QString& text) {
    m_updateStatus->setText(text);
}

void MainWindow::setCurrentFeed(const QString& text) {
    m_currentFeed->setText(text);
}

void MainWindow::setControlsEnabled(bool enabled) {
    for (QMenu* menu : {m_mnuFile, m_mnuSettings, m_mnuHelp})
        menu->menuAction()->setEnabled(enabled);
    m_cmdCancel->setEnabled(enabled);
    m_cmdUpdate->setEnabled(enabled);
    m_altDate->setEnabled(enabled);
}

void MainWindow::setBusyPointer(bool busy) {
    if (busy == m_busyPointer)
        return;
    m_busyPointer = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void MainWindow::repaintNow() {
    repaint();
}

void MainWindow::setAltDateChecked(bool checked) {
    m_altDate->setChecked(checked);
}

bool MainWindow::useCurrentDateAndTime() const {
    return m_altDate->isChecked();
}

void MainWindow::centreOnScreen() {
    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // The whole screen, not the work area; integer halves truncate toward zero.
    const QRect whole = screen->geometry();
    const QSize outer = frameGeometry().size();
    move(whole.x() + (whole.width() - outer.width()) / 2,
         whole.y() + (whole.height() - outer.height()) / 2);
}

void MainWindow::activateFromOtherInstance() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::onUpdateClicked() {
    runWindowEvent(QStringLiteral("cmdUpdate_Click"), kWindowName, [this] { UpdateFeeds(*this); });
}

void MainWindow::onConfigTriggered() {
    runWindowEvent(QStringLiteral("mnuSettingsConfig_Click"), kWindowName,
                   [this] { showFeedListWindow(this); });
}

void MainWindow::showReadableSetting() {
    runWindowEvent(QStringLiteral("mnuSettings_Click"), kWindowName, [this] {
        m_mnuSettingsReadable->setChecked(LoadMessageRendering() == MessageRendering::Readable);
    });
}

void MainWindow::onReadableTriggered(bool checked) {
    runWindowEvent(QStringLiteral("mnuSettingsReadable_Click"), kWindowName, [checked] {
        SaveMessageRendering(checked ? MessageRendering::Readable : MessageRendering::Classic);
    });
}

void MainWindow::onAboutTriggered() {
    runWindowEvent(QStringLiteral("mnuHelpAbout_Click"), kWindowName, [this] {
        AboutBox about(this);
        about.exec();
    });
}

bool MainWindow::queryUnload() {
    bool allow = true;
    runWindowEvent(QStringLiteral("Form_QueryUnload"), kWindowName, [&] {
        if (runState().isBusy)
            allow = false;
        yieldToWindowSystem();
    });
    return allow;
}

bool MainWindow::unload() {
    bool allow = true;
    runWindowEvent(QStringLiteral("Form_Unload"), kWindowName, [&] {
        // cmdCancel is disabled during start-up and during an update.
        if (!m_cmdCancel->isEnabled()) {
            allow = false;
            return;
        }
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            if (*it != this && (*it)->isVisible())
                (*it)->close();
        }
    });
    return allow;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!queryUnload() || !unload()) {
        event->ignore();
        return;
    }
    event->accept();
    emit programEnding();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // What no focused control took: Enter is the Update button's, Esc the Close button's.
    QPushButton* target = nullptr;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        target = m_cmdUpdate;
    else if (event->key() == Qt::Key_Escape)
        target = m_cmdCancel;
    if (target == nullptr) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    if (target->isEnabled())
        target->click();
    event->accept();
}

} // namespace zeft
