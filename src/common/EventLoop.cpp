#include "EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace zeft {

void yieldToWindowSystem() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
}

void yieldBetweenSteps() {
    // Five milliseconds is far below what a person notices, and far above what one pass of the
    // event loop costs, so the steps between yields dominate again.
    constexpr qint64 kIntervalNs = 5'000'000;
    static QElapsedTimer sinceLastYield;
    if (sinceLastYield.isValid() && sinceLastYield.nsecsElapsed() < kIntervalNs)
        return;
    yieldToWindowSystem();
    sinceLastYield.start();
}

} // namespace zeft
