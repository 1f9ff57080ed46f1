#pragma once

#include <QString>

namespace zeft {

// `text` fitted to `width` characters: cut to its first `width` characters when longer, otherwise
// padded with the first character of `fill` (a space when `fill` is empty). `mode` is "PAD_LEFT",
// "PAD_RIGHT" or "PAD_CENTER" in any letter case, with spaces around it allowed; anything else
// pads on the right. Centring puts an odd fill character on the right. A width outside 0..32767
// gives "". Silent.
QString PadText(const QString& text, int width, const QString& fill, const QString& mode);

} // namespace zeft
