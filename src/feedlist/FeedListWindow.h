#pragma once

class QWidget;

namespace zeft {

// Shows the feed list window (frmZeftConfig) modally over `parent` and returns when it closed.
void showFeedListWindow(QWidget* parent);

} // namespace zeft
