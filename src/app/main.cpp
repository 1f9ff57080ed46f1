// Main: the program's entry. It reads the switches and picks the application object the run
// needs: a QCoreApplication for quiet mode and wherever nothing can be shown; for the window and
// the help and version boxes a QApplication, which the window library makes. Start-up itself is
// runStartup.

#include <QCoreApplication>

#include <csignal>

#include "app/Startup.h"
#include "app/WindowLibrary.h"

int main(int argc, char** argv) {
    using namespace zeft;
#ifdef SIGPIPE
    // Help or version text written into a pipe that is already closed ("zeft /VERSION | true")
    // ends in a failed write, not in death by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const StartupSwitches switches = beginRun(argc, argv);
    const DisplayKind display = displayKind();
    if (needsWindowSystem(switches, display))
        return runWithWindowLibrary(&argc, argv);
    QCoreApplication app(argc, argv);
    return runStartup(switches, display, {});
}
