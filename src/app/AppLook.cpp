#include "AppLook.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

namespace zeft {

QFont zeftWindowFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    // Set, not inherited: the labels inside the bold frame caption stay regular.
    font.setBold(false);
    return font;
}

QFont zeftBoldFont() {
    QFont font = zeftWindowFont();
    font.setBold(true);
    return font;
}

QIcon zeftIcon() {
    // A feed sign: a dot and two arcs in white on orange.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE8, 0x74, 0x1C));
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(9, 23), 3, 3);
    QPen arc(Qt::white, 3.5, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(arc);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(-2, 12, 22, 22), 0, 90 * 16);
    painter.drawArc(QRectF(-10, 4, 38, 38), 0, 90 * 16);
    painter.end();
    return QIcon(pixmap);
}

} // namespace zeft
