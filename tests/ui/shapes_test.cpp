#include "ui/shapes.h"

#include <QPainterPath>
#include <QRegion>

#include <gtest/gtest.h>

using namespace ostrel::ui;

namespace {

QPainterPath petalFlower()
{
    QPainterPath path;
    path.addEllipse(QPointF(200.5, 200.25), 90, 90);
    for (int i = 0; i < 8; ++i) {
        QPainterPath petal;
        petal.addRoundedRect(QRectF(-22.3, -190.7, 44.6, 70.1), 14, 14);
        path = path.united(QTransform().translate(200.5, 200.25).rotate(45.0 * i).map(petal));
    }
    return path;
}

} // namespace

// A window's shape holds the pixels whose centres lie inside the drawn
// outline, for the wheel's flower as for a toast's rounded card; only pixels
// on the outline itself may go either way (curves are drawn as short lines).
TEST(ShapeRegion, HoldsThePixelsWhoseCentresLieInside)
{
    const QList<QPainterPath> paths { roundedShape(QRectF(3.5, 2.25, 317.3, 61.6), 14),
                                      capsuleShape(QRectF(0, 0, 120, 36)), petalFlower() };
    for (const QPainterPath &path : paths) {
        const QRegion region = shapeRegion(path);
        const QRect bounds = path.boundingRect().toAlignedRect();
        const auto inside = [&](double x, double y) { return path.contains(QPointF(x + 0.5, y + 0.5)); };
        int wrong = 0;
        for (int y = bounds.top() - 1; y <= bounds.bottom() + 1; ++y) {
            for (int x = bounds.left() - 1; x <= bounds.right() + 1; ++x) {
                const bool in = inside(x, y);
                const bool onOutline = inside(x - 1, y) != in || inside(x + 1, y) != in || inside(x, y - 1) != in
                    || inside(x, y + 1) != in;
                wrong += region.contains(QPoint(x, y)) != in && !onOutline;
            }
        }
        EXPECT_EQ(wrong, 0) << "bounds " << bounds.width() << "x" << bounds.height();
    }
    EXPECT_TRUE(shapeRegion(QPainterPath()).isEmpty());
}
