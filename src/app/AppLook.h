#pragma once

#include <QFont>
#include <QIcon>

namespace zeft {

// The windows were laid out in pixels for Tahoma 8.25 pt; the platform's default sans font at
// the same size keeps the captions inside their controls.
QFont zeftWindowFont();
QFont zeftBoldFont();

// The program's icon, drawn here so the program needs no image files.
QIcon zeftIcon();

} // namespace zeft
