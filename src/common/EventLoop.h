#pragma once

namespace zeft {

// Lets the window system process pending events once. Works the same under a QCoreApplication
// (quiet mode) and a QApplication, so the core never needs to know which one runs. Does nothing
// on any thread but the application's, so that work handed to a second thread may call it.
void yieldToWindowSystem();

// The yield of a long computation between two of its small steps (a wrapped line): pending
// events are processed when the last yield is more than a few milliseconds ago, so the window
// stays responsive while a step costs no more than a clock read.
void yieldBetweenSteps();

} // namespace zeft
