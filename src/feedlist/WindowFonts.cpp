#include "WindowFonts.h"

#include <QFontDatabase>

namespace zeft {

namespace {
constexpr double kPointSize = 8.25;
}

QFont configWindowFont(bool bold) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(kPointSize);
    font.setBold(bold);
    return font;
}

QFont feedListFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(kPointSize);
    font.setBold(false);
    return font;
}

} // namespace zeft
