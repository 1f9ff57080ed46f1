#include "FeedListWindow.h"

namespace zeft {

// Placeholder until the feed list window lands.
void showFeedListWindow(QWidget*) {}

} // namespace zeft
