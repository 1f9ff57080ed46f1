#pragma once

namespace zeft {

// Lets the window system process pending events once. Works the same under a QCoreApplication
// (quiet mode) and a QApplication, so the core never needs to know which one runs.
void yieldToWindowSystem();

} // namespace zeft
