#include "icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>

namespace colvetra::icons {

namespace {

using Drawing = void (*)(QPainter &painter, bool dark);

// Drawings are made on a 32 x 32 grid and scaled to the place asked for.
void drawOpenFolder(QPainter &painter, bool dark)
{
    // On a dark background the brown edge would vanish: a light one outlines the folder.
    const QColor edge = dark ? QColor(255, 225, 170) : QColor(150, 80, 0);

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
}

void drawFloppyDisk(QPainter &painter, bool dark)
{
    // Body with one clipped corner, as the write-protect notch. The body stays black, as the
    // disk is known; on a dark background a light rim keeps its shape in view.
    QPainterPath body;
    body.moveTo(3, 3);
    body.lineTo(26, 3);
    body.lineTo(29, 6);
    body.lineTo(29, 29);
    body.lineTo(3, 29);
    body.closeSubpath();
    painter.setPen(dark ? QPen(QColor(215, 220, 225), 1.5) : QPen(QColor(0, 0, 0), 1));
    painter.setBrush(QColor(20, 20, 20));
    painter.drawPath(body);

    // Metal shutter with its slot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(185, 190, 195));
    painter.drawRect(QRectF(9, 3.5, 14, 9.5));
    painter.setBrush(QColor(20, 20, 20));
    painter.drawRect(QRectF(18, 5, 3, 6));

    // White label.
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(7, 17, 18, 11), 1, 1);
    painter.setPen(QPen(QColor(150, 150, 150), 0.8));
    for (double y : {20.5, 23.5})
        painter.drawLine(QPointF(9, y), QPointF(23, y));
}

void paintOn(QPainter &painter, const QRectF &place, Drawing draw, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(place.topLeft());
    painter.scale(place.width() / 32.0, place.height() / 32.0);
    draw(painter, dark);
    painter.restore();
}

QPixmap render(int size, Drawing draw, bool dark)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintOn(painter, QRectF(0, 0, size, size), draw, dark);
    painter.end();
    return pixmap;
}

// Paints the drawing anew for each size asked for: QIcon asks for the size times the screen's
// pixel ratio, so a scale of 2 gets a 64-pixel picture, not a 32-pixel one blown up.
class PaintedIconEngine : public QIconEngine {
public:
    PaintedIconEngine(Drawing draw, bool dark) : m_draw(draw), m_dark(dark) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(rect.width(), rect.height());
        const QRectF place(rect.x() + (rect.width() - side) / 2.0,
                           rect.y() + (rect.height() - side) / 2.0, side, side);
        paintOn(*painter, place, m_draw, m_dark);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), QIcon::Normal, QIcon::Off);
        painter.end();
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QIconEngine *clone() const override { return new PaintedIconEngine(m_draw, m_dark); }

private:
    Drawing m_draw;
    bool m_dark;
};

} // namespace

QPixmap openFolder(int size, bool dark)
{
    return render(size, drawOpenFolder, dark);
}

QPixmap floppyDisk(int size, bool dark)
{
    return render(size, drawFloppyDisk, dark);
}

QIcon openFolderIcon(bool dark)
{
    return QIcon(new PaintedIconEngine(drawOpenFolder, dark));
}

QIcon floppyDiskIcon(bool dark)
{
    return QIcon(new PaintedIconEngine(drawFloppyDisk, dark));
}

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

} // namespace colvetra::icons
