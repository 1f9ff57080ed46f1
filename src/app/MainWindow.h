#pragma once

#include <QMainWindow>

#include "update/UpdateView.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace zeft {

// frmMain: the small status window of an interactive run. Its controls carry the names the
// update and the start-up use (UpdateStatus, CurrentFeed, AltDate, cmdUpdate, cmdCancel, the
// menus) as object names.
class MainWindow : public QMainWindow, public UpdateView {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // UpdateView
    void setUpdateStatus(const QString& text) override;
    void setCurrentFeed(const QString& text) override;
    void setControlsEnabled(bool enabled) override;
    void setBusyPointer(bool busy) override;
    void repaintNow() override;
    bool useCurrentDateAndTime() const override;

    // The "Use Current Date and Time" option, which an update asks the window for.
    void setAltDateChecked(bool checked);
    // Top left so that the window's outer frame sits in the middle of the whole screen.
    void centreOnScreen();
    // Another instance was started: restore, show and bring this window to the front.
    void activateFromOtherInstance();

signals:
    // The window agreed to close: the program ends.
    void programEnding();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    void onUpdateClicked();
    void onConfigTriggered();
    void showReadableSetting();
    void onReadableTriggered(bool checked);
    void onAboutTriggered();
    bool queryUnload();
    bool unload();

    QMenu* m_mnuFile = nullptr;
    QMenu* m_mnuSettings = nullptr;
    QMenu* m_mnuHelp = nullptr;
    QAction* m_mnuSettingsReadable = nullptr;
    QGroupBox* m_fraStatus = nullptr;
    QLabel* m_updateStatus = nullptr;
    QLabel* m_currentFeed = nullptr;
    QCheckBox* m_altDate = nullptr;
    QPushButton* m_cmdUpdate = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    bool m_busyPointer = false;
};

} // namespace zeft
