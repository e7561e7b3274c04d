#include "ui/controls/ProgramIcon.h"

#include <QPainter>

namespace controls {

// Drawn in a 32 x 32 grid: a green chevron dropping into a brown carton, the picture of files
// going into an archive.
QPixmap programPicture(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    painter.setPen(QPen(QColor(96, 56, 16), 1.5));
    painter.setBrush(QColor(214, 164, 96));
    painter.drawRect(QRectF(4, 15, 24, 14));
    painter.setBrush(QColor(190, 138, 72));
    painter.drawPolygon(QPolygonF({{4, 15}, {0.5, 10.5}, {10, 10.5}, {13, 15}}));
    painter.drawPolygon(QPolygonF({{28, 15}, {31.5, 10.5}, {22, 10.5}, {19, 15}}));
    painter.setPen(QPen(QColor(0, 96, 0), 1.2));
    painter.setBrush(QColor(0, 192, 0));
    painter.drawPolygon(QPolygonF({{9, 2}, {16, 9}, {23, 2}, {23, 8}, {16, 15}, {9, 8}}));
    painter.end();
    return pixmap;
}

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64})
        icon.addPixmap(programPicture(size));
    return icon;
}

} // namespace controls
