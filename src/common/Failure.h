#pragma once

#include <QString>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zeft {

// The one exception type of the program. Low-level helpers throw it with the platform's own
// description of what went wrong; the failure boundaries catch it (and any other exception).
class ZeftError : public std::runtime_error {
public:
    explicit ZeftError(const QString& description);
    QString description() const { return m_description; }

private:
    QString m_description;
};

// Throws ZeftError with the operating system's text for errno value `error`.
[[noreturn]] void throwSystemError(int error);

// The description of the exception currently being handled (call inside a catch block).
QString currentExceptionDescription();

// Message boxes go through one replaceable handler, so that the core needs no widgets and tests
// can record what would have been shown.
enum class MessageIcon { None, Information };
using MessageBoxHandler =
    std::function<void(const QString& text, const QString& caption, MessageIcon icon)>;

// Installs `handler` and returns the one it replaces. An empty handler shows nothing.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);
void showMessageBox(const QString& text, const QString& caption, MessageIcon icon);

// Failures met by work done on a second thread, kept in the order they happened so that the main
// thread can report them when it reaches that work, as if it had done the work itself: a second
// thread shows no box and writes no log line of its own. While a FailureHold lives, every
// reportFailure and logFailure of its thread is kept in it instead.
class FailureHold {
public:
    FailureHold();
    ~FailureHold();
    FailureHold(const FailureHold&) = delete;
    FailureHold& operator=(const FailureHold&) = delete;

    struct Held {
        bool reported; // reportFailure, else logFailure
        QString procedure;
        QString unit;
        QString description;
    };
    // What was kept, taken out of the hold.
    std::vector<Held> take() { return std::exchange(m_held, {}); }

    // Reports or logs what was kept, in order, on the calling thread.
    static void replay(const std::vector<Held>& held);

private:
    friend void reportFailure(const QString&, const QString&);
    friend void logFailure(const QString&, const QString&, const QString&);
    std::vector<Held> m_held;
    FailureHold* m_outer;
};

inline constexpr auto kUnitZeft = "modZEFT";
inline constexpr auto kUnitBrkw = "modBRKW";

// A reported failure: the box "Err: <procedure>" CR LF description unless quiet, then a log line
// with unit modZEFT.
void reportFailure(const QString& procedure, const QString& description);
// A logged failure: a log line only, never a box.
void logFailure(const QString& procedure, const QString& unit, const QString& description);

// Silent: the failure is cleared and nothing is shown or logged.
template <typename Body> bool runSilent(Body&& body) {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        return false;
    }
}

// Silent, for a routine with a result: what `body` returns, or `fallback` (the result as it
// stood before the body set it) when the body fails.
template <typename T, typename Body> T silentOr(T fallback, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return fallback;
    }
}

// Reported, for a routine with a result: what `body` returns, or `fallback` after the failure
// was reported under `procedure`.
template <typename T, typename Body>
T reportedOr(const QString& procedure, T fallback, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        reportFailure(procedure, currentExceptionDescription());
        return fallback;
    }
}

// Failure boundaries. Each runs `body`; when it throws, `cleanup` runs first (a failure inside it
// is discarded), then the failure is handled by its kind and cleared. They return true when `body`
// completed. The procedure's result is whatever the caller's variables held when the failure
// happened.
template <typename Body, typename Cleanup>
bool runReported(const QString& procedure, Body&& body, Cleanup&& cleanup) {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        const QString description = currentExceptionDescription();
        runSilent(cleanup);
        reportFailure(procedure, description);
        return false;
    }
}

template <typename Body> bool runReported(const QString& procedure, Body&& body) {
    return runReported(procedure, std::forward<Body>(body), [] {});
}

template <typename Body, typename Cleanup>
bool runLogged(const QString& procedure, const QString& unit, Body&& body, Cleanup&& cleanup) {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        const QString description = currentExceptionDescription();
        runSilent(cleanup);
        logFailure(procedure, unit, description);
        return false;
    }
}

template <typename Body>
bool runLogged(const QString& procedure, const QString& unit, Body&& body) {
    return runLogged(procedure, unit, std::forward<Body>(body), [] {});
}

// A window event handler: a log line with the event as procedure and the window as unit.
template <typename Body>
bool runWindowEvent(const QString& event, const QString& window, Body&& body) {
    return runLogged(event, window, std::forward<Body>(body));
}

} // namespace zeft
