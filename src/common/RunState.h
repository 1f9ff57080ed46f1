#pragma once

#include <QString>

namespace zeft {

inline constexpr auto kAppVersion = "1.5.061206";
inline constexpr auto kAppTitle = "ZEFT";

// The process-wide state that start-up sets and the rest of the program reads.
// Only the main thread writes it, never while the rebuild's second thread runs and reads it.
struct RunState {
    QString appVersion = QString::fromLatin1(kAppVersion);
    // True during start-up and while an update runs; the main window refuses to close then.
    bool isBusy = true;
    // Quiet mode: failures are logged but never shown in a message box.
    bool isQuiet = false;
    // Items taken from one feed, 1..100.
    int maxPosts = 50;
};

RunState& runState();

// Puts the run state back to its start values (tests).
void resetRunState();

} // namespace zeft
