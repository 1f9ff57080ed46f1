#pragma once

#include <QMessageBox>

#include <memory>

#include "common/Failure.h"

namespace zeft {

// Builds the box that the message box handler shows: one OK button, the caption as given, the
// information icon for the help box and none otherwise. The text is shown as plain text, since
// failure descriptions may carry markup from a feed.
std::unique_ptr<QMessageBox> createMessageBox(const QString& text, const QString& caption,
                                              MessageIcon icon);

// Installs the handler that shows each box modally (interactive start-up).
void installMessageBoxAdapter();

} // namespace zeft
