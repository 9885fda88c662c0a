#include "icons.h"

#include <QPainter>
#include <QPainterPath>

namespace colvetra::icons {

namespace {

// Drawings are made on a 32 x 32 grid and scaled to the size asked for.
QPixmap canvas(int size, QPainter &painter)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    painter.begin(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    return pixmap;
}

} // namespace

QPixmap openFolder(int size)
{
    QPainter painter;
    QPixmap pixmap = canvas(size, painter);
    const QColor edge(150, 80, 0);

    // Back of the folder with its tab.
    QPainterPath back;
    back.moveTo(2, 7);
    back.lineTo(11, 7);
    back.lineTo(14, 10);
    back.lineTo(27, 10);
    back.lineTo(27, 27);
    back.lineTo(2, 27);
    back.closeSubpath();
    painter.setPen(QPen(edge, 1.2));
    painter.setBrush(QColor(230, 130, 20));
    painter.drawPath(back);

    // A sheet of paper inside.
    painter.setPen(QPen(QColor(120, 120, 120), 0.8));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(6, 12.5, 18, 12));

    // The front flap, open and tilted towards the viewer.
    QPainterPath front;
    front.moveTo(6, 15);
    front.lineTo(31, 15);
    front.lineTo(26, 28);
    front.lineTo(1, 28);
    front.closeSubpath();
    QLinearGradient shade(0, 15, 0, 28);
    shade.setColorAt(0, QColor(255, 190, 60));
    shade.setColorAt(1, QColor(245, 145, 20));
    painter.setPen(QPen(edge, 1.2));
    painter.setBrush(shade);
    painter.drawPath(front);

    painter.end();
    return pixmap;
}

QPixmap floppyDisk(int size)
{
    QPainter painter;
    QPixmap pixmap = canvas(size, painter);

    // Body with one clipped corner, as the write-protect notch.
    QPainterPath body;
    body.moveTo(3, 3);
    body.lineTo(26, 3);
    body.lineTo(29, 6);
    body.lineTo(29, 29);
    body.lineTo(3, 29);
    body.closeSubpath();
    painter.setPen(QPen(QColor(0, 0, 0), 1));
    painter.setBrush(QColor(20, 20, 20));
    painter.drawPath(body);

    // Metal shutter with its slot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(185, 190, 195));
    painter.drawRect(QRectF(9, 3, 14, 10));
    painter.setBrush(QColor(20, 20, 20));
    painter.drawRect(QRectF(18, 5, 3, 6));

    // White label.
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(7, 17, 18, 11), 1, 1);
    painter.setPen(QPen(QColor(150, 150, 150), 0.8));
    for (double y : {20.5, 23.5})
        painter.drawLine(QPointF(9, y), QPointF(23, y));

    painter.end();
    return pixmap;
}

} // namespace colvetra::icons
