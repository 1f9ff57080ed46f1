#pragma once

#include <QFont>

namespace zeft {

// The configuration windows were laid out for Tahoma 8.25 pt; the platform's default sans font at
// that size keeps their controls' texts within the same boxes.
QFont configWindowFont(bool bold = false);
// The feed list's font: fixed pitch, so that the padded columns of its lines line up.
QFont feedListFont();

} // namespace zeft
