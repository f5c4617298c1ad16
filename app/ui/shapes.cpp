/*
 * Builds rounded paths, strokes them and turns a path into a pixel region. Capsules and strokes
 * both go through roundedShape, so its radius limit holds for them too.
 */
#include "shapes.h"

#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>

namespace ostrel::ui {

QPainterPath roundedShape(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    // A capsule 10 wide and 40 high asks for a radius of 20 and gets 5.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsuleShape(const QRectF &rect)
{
    return roundedShape(rect, rect.height() / 2);
}

void strokeInside(QPainter &painter, const QRectF &rect, qreal radius, const QBrush &brush, qreal width)
{
    // A pen straddles its path, so without the inset half the line would fall outside the edge. A
    // 1-px line on radius 4 runs 0.5 further in, at radius 3.5.
    const qreal inset = width / 2;
    QPen pen(brush, width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedShape(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset)));
    painter.restore();
}

QRegion shapeRegion(const QPainterPath &path)
{
    // Pixel (x, y) covers the square from (x, y) to (x + 1, y + 1): each row
    // adds its runs of pixels whose centres lie inside.
    const QRect bounds = path.boundingRect().toAlignedRect();
    QRegion region;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        int runStart = -1;
        // Goes one column past the right edge, where inside is false, so a run that reaches the
        // edge is still closed.
        for (int x = bounds.left(); x <= bounds.right() + 1; ++x) {
            const bool inside = x <= bounds.right() && path.contains(QPointF(x + 0.5, y + 0.5));
            if (inside && runStart < 0) {
                runStart = x;
            } else if (!inside && runStart >= 0) {
                // x is the first pixel outside: a run over 3 to 7 closes at 8 and is 5 wide.
                region += QRect(runStart, y, x - runStart, 1);
                runStart = -1;
            }
        }
    }
    return region;
}

} // namespace ostrel::ui
