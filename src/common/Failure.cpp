/*
 * Turns failures into a message box and a log line, or into held records while a FailureHold lives
 * on the thread. Holds nest per thread: each new hold saves the thread's current one and its
 * destructor restores it. Because of this, only the innermost hold keeps failures. Taken records
 * pass through replay to be shown and logged in their order.
 */
#include "Failure.h"

#include <cstring>
#include <exception>
#include <new>

#include "ErrorLog.h"
#include "RunState.h"

namespace zeft {

ZeftError::ZeftError(const QString& description)
    : std::runtime_error(description.toStdString()), m_description(description) {}

void throwSystemError(int error) {
    throw ZeftError(QString::fromLocal8Bit(std::strerror(error)));
}

QString currentExceptionDescription() {
    try {
        // Rethrows the exception being handled, so the catch clauses below choose its description
        // by type. ZeftError is caught before std::exception, from which it derives.
        throw;
    } catch (const ZeftError& e) {
        return e.description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

namespace {
MessageBoxHandler& handlerSlot() {
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(handlerSlot(), std::move(handler));
}

void showMessageBox(const QString& text, const QString& caption, MessageIcon icon) {
    // With no handler installed the box is dropped, but reportFailure still writes its log line.
    if (handlerSlot())
        handlerSlot()(text, caption, icon);
}

namespace {
thread_local FailureHold* t_hold = nullptr;
} // namespace

FailureHold::FailureHold() : m_outer(std::exchange(t_hold, this)) {}

FailureHold::~FailureHold() {
    t_hold = m_outer;
}

void FailureHold::replay(const std::vector<Held>& held) {
    for (const Held& h : held) {
        if (h.reported)
            reportFailure(h.procedure, h.description);
        else
            logFailure(h.procedure, h.unit, h.description);
    }
}

void reportFailure(const QString& procedure, const QString& description) {
    if (t_hold) {
        t_hold->m_held.push_back({true, procedure, QString(), description});
        return;
    }
    // The box comes first and is modal: the log line is written once the operator closed it.
    if (!runState().isQuiet) {
        showMessageBox(QStringLiteral("Err: ") + procedure + QStringLiteral("\r\n") + description,
                       QString::fromLatin1(kAppTitle), MessageIcon::None);
    }
    LogError(procedure, runState().appVersion, QString::fromLatin1(kUnitZeft), description,
             QString::fromLatin1(kErrorLogName));
}

void logFailure(const QString& procedure, const QString& unit, const QString& description) {
    if (t_hold) {
        t_hold->m_held.push_back({false, procedure, unit, description});
        return;
    }
    LogError(procedure, runState().appVersion, unit, description,
             QString::fromLatin1(kErrorLogName));
}

} // namespace zeft
