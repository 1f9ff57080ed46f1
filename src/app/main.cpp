// Main: the program's entry. It reads the switches and picks the application object the run
// needs: a QCoreApplication for quiet mode and wherever nothing can be shown, a QApplication for
// the window and the help and version boxes. Start-up itself is runStartup.

#include <QApplication>
#include <QCoreApplication>

#include <csignal>
#include <memory>

#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "app/MessageBoxAdapter.h"
#include "app/Startup.h"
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

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // Help or version text written into a pipe that is already closed ("zeft /VERSION | true")
    // ends in a failed write, not in death by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const StartupSwitches switches = beginRun(argc, argv);
    const DisplayKind display = displayKind();
    if (!needsWindowSystem(switches, display)) {
        QCoreApplication app(argc, argv);
        return runStartup(switches, display, {});
    }
    QApplication app(argc, argv);
    // Wayland desktops match the window to the installed desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("zeft"));
    QApplication::setFont(windowFont());
    QApplication::setWindowIcon(zeftIcon());
    installMessageBoxAdapter();
    return runStartup(switches, display, [] { return std::make_unique<MainWindowStart>(); });
}
