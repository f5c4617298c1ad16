#include "shapes.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>

namespace ostrel::ui {

QPainterPath roundedShape(const QRectF &rect, qreal radius)
{
    QPainterPath path;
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
    // Pixel (x, y) covers the square from (x, y) to (x + 1, y + 1) and is in
    // the region when its centre lies inside: the path is filled without
    // antialiasing (which takes exactly those pixels) and each row gives its
    // runs, already in the banded order a region keeps.
    const QRect bounds = path.boundingRect().toAlignedRect();
    if (bounds.isEmpty()) {
        return {};
    }
    QImage coverage(bounds.size(), QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.translate(-bounds.topLeft());
        painter.drawPath(path);
    }
    QList<QRect> runs;
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar *row = coverage.constScanLine(y);
        int x = 0;
        while (x < coverage.width()) {
            while (x < coverage.width() && row[x] == 0) {
                ++x;
            }
            const int runStart = x;
            while (x < coverage.width() && row[x] != 0) {
                ++x;
            }
            if (x > runStart) {
                runs.append(QRect(bounds.left() + runStart, bounds.top() + y, x - runStart, 1));
            }
        }
    }
    QRegion region;
    region.setRects(runs.constData(), int(runs.size()));
    return region;
}

} // namespace ostrel::ui
