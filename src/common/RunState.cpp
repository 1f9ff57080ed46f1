/*
 * Keeps one process-wide RunState, built on first use, and can restore its start values.
 */
#include "RunState.h"

namespace zeft {

RunState& runState() {
    static RunState state;
    return state;
}

void resetRunState() {
    // Copies in a default-built RunState, so every field takes its start value.
    runState() = RunState{};
}

} // namespace zeft
