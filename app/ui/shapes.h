#pragma once

#include <QPainterPath>
#include <QRectF>

class QBrush;
class QPainter;
class QRegion;

namespace ostrel::ui {

// Sizes in this kit are device-independent pixels: one point of the look's
// measurements is one pixel at a scale of 1.

// A rounded rectangle with the same radius on every corner, the radius
// limited to half the shorter side (so a large radius gives a capsule).
QPainterPath roundedShape(const QRectF &rect, qreal radius);
// A capsule: a rounded rectangle whose radius is half its height.
QPainterPath capsuleShape(const QRectF &rect);

// Strokes `width` wide entirely inside the edge of the rounded rectangle
// `rect`/`radius`: the shape inset by half the width, its radius reduced alike.
void strokeInside(QPainter &painter, const QRectF &rect, qreal radius, const QBrush &brush, qreal width = 1.0);

// The pixels whose centres lie inside `path`: the cut of a window to a drawn
// shape where no compositor shows the window's alpha (X11's shape extension
// knows no partial pixels).
QRegion shapeRegion(const QPainterPath &path);

} // namespace ostrel::ui
