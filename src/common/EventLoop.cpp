#include "EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace zeft {

namespace {
// Events belong to the application's thread; work done on a second thread has none to process.
bool onApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->thread() == QThread::currentThread();
}
} // namespace

void yieldToWindowSystem() {
    if (onApplicationThread())
        QCoreApplication::processEvents();
}

void yieldBetweenSteps() {
    // Five milliseconds is far below what a person notices, and far above what one pass of the
    // event loop costs, so the steps between yields dominate again.
    constexpr qint64 kIntervalNs = 5'000'000;
    if (!onApplicationThread())
        return;
    static QElapsedTimer sinceLastYield;
    if (sinceLastYield.isValid() && sinceLastYield.nsecsElapsed() < kIntervalNs)
        return;
    yieldToWindowSystem();
    sinceLastYield.start();
}

} // namespace zeft
