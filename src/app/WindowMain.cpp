// The entry of the window library: a run on a QApplication, for the main window and for the
// help and version boxes.

#include <QApplication>

#include <memory>
#include <type_traits>

#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "app/MessageBoxAdapter.h"
#include "app/Startup.h"
#include "app/WindowLibrary.h"
#include "feedlist/WindowFonts.h"

namespace {

using namespace zeft;

class MainWindowStart : public StartupWindow {
public:
    MainWindowStart() {
        m_window.setControlsEnabled(false);
        m_window.centreOnScreen();
        QObject::connect(&m_window, &MainWindow::programEnding, qApp, &QCoreApplication::quit);
    }
    void setControlsEnabled(bool enabled) override { m_window.setControlsEnabled(enabled); }
    void setAltDateChecked(bool checked) override { m_window.setAltDateChecked(checked); }
    void show() override { m_window.show(); }
    void activateFromOtherInstance() override { m_window.activateFromOtherInstance(); }

private:
    MainWindow m_window;
};

} // namespace

extern "C" Q_DECL_EXPORT int zeftRunWithWindows(int* argc, char** argv) {
    const StartupSwitches switches = beginRun(*argc, argv);
    QApplication app(*argc, argv);
    // Wayland desktops match the window to the installed desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("zeft"));
    QApplication::setFont(windowFont());
    QApplication::setWindowIcon(zeftIcon());
    installMessageBoxAdapter();
    return runStartup(switches, displayKind(), [] { return std::make_unique<MainWindowStart>(); });
}

static_assert(std::is_same_v<decltype(&zeftRunWithWindows), WindowEntry>);
