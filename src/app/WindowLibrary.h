#pragma once

namespace zeft {

// The windows live in a library of their own (the main window, the feed list windows, the About
// box, the message boxes), so that a quiet run, which shows nothing, never makes the loader map
// the widget and GUI libraries. The program loads it only for a run that needs a QApplication.
// The library holds its own copy of the core, so the run takes place wholly inside it: it reads
// the switches again and keeps its own run state.

// The one function the library exports: runs start-up on a QApplication and returns the exit
// status. `argc` lives as long as the QApplication.
using WindowEntry = int (*)(int* argc, char** argv);
inline constexpr auto kWindowEntryName = "zeftRunWithWindows";

// Loads the library and runs its entry. When the library cannot be loaded says why on standard
// error and returns kExitCannotStart.
int runWithWindowLibrary(int* argc, char** argv);

} // namespace zeft
