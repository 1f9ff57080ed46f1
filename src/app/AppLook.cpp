#include "AppLook.h"

#include <QPainter>
#include <QPixmap>

namespace zeft {

QImage zeftIconImage(int size) {
    // A feed sign: a dot and two arcs in white on orange, drawn on a 32-unit grid and scaled, so
    // that every size is a sharp drawing rather than a stretched bitmap.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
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
    return image;
}

QIcon zeftIcon() {
    QIcon icon;
    for (int size : kZeftIconSizes)
        icon.addPixmap(QPixmap::fromImage(zeftIconImage(size)));
    return icon;
}

} // namespace zeft
