#pragma once

#include <QString>

#include <cstdio>
#include <functional>
#include <memory>

#include "app/CommandLine.h"
#include "app/Display.h"

namespace zeft {

// Exit statuses: 0 normal end, second instance of the window, help, version; 1 a quiet update
// left a feed not rebuilt; 2 SYSPATHS.CFG missing; 3 no display for the window; 4 the program
// could not start (ZEFT_CODEPAGE names no usable code page, the window library cannot be
// loaded, or an unexpected failure during start-up); 5 a quiet update did not run: another
// update holds the BBS, or another instance runs.
enum ExitStatus {
    kExitNormal = 0,
    kExitFeedNotRebuilt = 1,
    kExitNoSysPaths = 2,
    kExitNoDisplay = 3,
    kExitCannotStart = 4,
    kExitNotRun = 5,
};

// One line of text on standard output or standard error, in the local encoding.
void printLine(std::FILE* stream, const QString& text);

// Resets the run state, keeps the program's arguments and reads their switches. Both the
// program and the window library call it, as each holds its own copy of the core's state.
StartupSwitches beginRun(int argc, char** argv);

// Quiet mode runs on a QCoreApplication, so a scheduler can run it on a machine without a
// display. The window needs a QApplication and a platform to draw on; the help and version
// boxes need a display that someone looks at, else their text goes to standard output.
bool needsWindowSystem(const StartupSwitches& switches, DisplayKind display);

// The main window as start-up drives it.
class StartupWindow {
public:
    virtual ~StartupWindow() = default;
    virtual void setControlsEnabled(bool enabled) = 0;
    virtual void setAltDateChecked(bool checked) = 0;
    virtual void show() = 0;
    // Another instance was started: restore, show and bring the window to the front.
    virtual void activateFromOtherInstance() = 0;
};
// Makes the main window centred on the screen, its controls off, and the program ending when it
// closes.
using MainWindowMaker = std::function<std::unique_ptr<StartupWindow>()>;

// The start-up of ZEFT: keeps to one instance per user, answers the help and version switches,
// loads the BBS's system paths, and then either runs one quiet update or hands over to the main
// window. A run on a QApplication passes the maker of its main window and shows its boxes; a
// run on a QCoreApplication passes none and prints instead. Returns the exit status; no
// exception leaves it.
int runStartup(const StartupSwitches& switches, DisplayKind display,
               const MainWindowMaker& makeMainWindow);

} // namespace zeft
