#include "UpdateDriver.h"

namespace zeft {

// Placeholder until the update driver lands.
bool UpdateFeeds(UpdateView& view) {
    view.setUpdateStatus(QStringLiteral("Finished"));
    return true;
}

} // namespace zeft
