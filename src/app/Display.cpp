/*
 * Decides from three strings what the program can draw on. The overload without arguments passes
 * in this process's QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY.
 */
#include "Display.h"

#include <QStringList>

namespace zeft {

DisplayKind displayKind(const QString& qpaPlatform, const QString& x11Display,
                        const QString& waylandDisplay) {
    const QString platforms = qpaPlatform.trimmed();
    // With no platform named, either display variable on its own means Visible.
    if (platforms.isEmpty())
        return !x11Display.isEmpty() || !waylandDisplay.isEmpty() ? DisplayKind::Visible
                                                                  : DisplayKind::None;
    // "xcb;offscreen" lists fallbacks; "xcb:display=:1" carries options after the name.
    for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Entries are tried in order, and the first one that decides wins. An xcb or wayland entry
        // without its display, or an unknown name, falls through to the next entry. Example:
        // "xcb;offscreen" with DISPLAY unset skips xcb and gives Invisible.
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
        if (name == QLatin1String("xcb")) {
            if (!x11Display.isEmpty() || entry.contains(QLatin1String("display=")))
                return DisplayKind::Visible;
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (!waylandDisplay.isEmpty())
                return DisplayKind::Visible;
        } else if (name == QLatin1String("offscreen") || name == QLatin1String("minimal")) {
            return DisplayKind::Invisible;
        } else if (name == QLatin1String("vnc") || name == QLatin1String("linuxfb") ||
                   name == QLatin1String("eglfs") || name == QLatin1String("minimalegl") ||
                   name == QLatin1String("vkkhrdisplay")) {
            // Platforms that draw without a display server; naming one is the user's choice.
            return DisplayKind::Visible;
        }
    }
    // No entry decided, as with "wayland" while WAYLAND_DISPLAY is unset.
    return DisplayKind::None;
}

DisplayKind displayKind() {
    return displayKind(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                       qEnvironmentVariable("WAYLAND_DISPLAY"));
}

} // namespace zeft
