#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>

namespace zeft {

// The program's icon, drawn here so the program needs no image files. The icons installed into
// the desktop's icon theme are drawn by the same routine at the theme's sizes, so the menu, the
// launcher and the window show one picture.
QImage zeftIconImage(int size);
QIcon zeftIcon();

// The sizes at which the hicolor icon theme looks for application icons.
inline constexpr int kZeftIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

} // namespace zeft
