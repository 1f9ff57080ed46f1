#pragma once

#include <QString>

namespace zeft {

// What the program can draw on, from QT_QPA_PLATFORM or, when that is unset, an X11 or Wayland
// display. Quiet mode needs none of it; the window needs a platform, and a message box needs
// one that a person looks at: nobody could answer a box on the offscreen platform.
enum class DisplayKind {
    None,      // no platform to draw on
    Invisible, // offscreen or minimal: windows work, but nobody sees them
    Visible,
};

DisplayKind displayKind(const QString& qpaPlatform, const QString& x11Display,
                        const QString& waylandDisplay);
// The same for this process's environment.
DisplayKind displayKind();

} // namespace zeft
