#pragma once

#include <QFont>
#include <QList>

namespace zeft {

// Every window of the program was laid out in pixels for Tahoma 8.25 pt. They are drawn in
// DejaVu Sans at that size wherever it is installed (the package depends on it), so that they
// look the same on every machine whatever other fonts it has; elsewhere in the platform's
// default sans font. Set on each widget, not inherited, so that the labels inside a bold frame
// caption stay regular.
QFont windowFont(bool bold = false);
// The feed list's font: fixed pitch, so that the padded columns of its lines line up.
QFont feedListFont();

// True when the font the font database actually gives for `font` has one advance for every
// character: its own fixed-pitch flag, and the widths of a narrow and a wide letter agree.
bool isFixedPitch(const QFont& font);
// The first candidate that resolves to a fixed-pitch font; the first candidate when none does.
QFont firstFixedPitchFont(const QList<QFont>& candidates);

// The pixels between a caption and the control it names, however wide the font draws the
// caption.
inline constexpr int kCaptionGap = 4;

} // namespace zeft
