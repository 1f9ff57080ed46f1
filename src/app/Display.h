#pragma once

#include <QString>

namespace zeft {

// Whether a window can be shown: the Qt platform named in QT_QPA_PLATFORM (or, when that is
// unset, an X11 or Wayland display) is there to draw on. Quiet mode needs none of this; help,
// version and the interactive window do.
bool displayAvailable(const QString& qpaPlatform, const QString& x11Display,
                      const QString& waylandDisplay);
// The same for this process's environment.
bool displayAvailable();

} // namespace zeft
