#include "EventLoop.h"

#include <QCoreApplication>

namespace zeft {

void yieldToWindowSystem() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
}

} // namespace zeft
