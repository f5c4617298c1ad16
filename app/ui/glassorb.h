#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

namespace ostrel::ui {

// The orb's glass look for any view drawn as a circle (the orb and the
// wheel's backdrop disc): the desktop material clipped to the circle, a
// white fill of `fill` strength (or the tint at 0.55) over it, and, over the
// content, a 1-px rim drawn inside the circle whose white runs from
// 0.2 + `edge` at the top to `edge` × 0.35 at the bottom.
class GlassOrb final {
public:
    GlassOrb() = delete;

    // `rect` is the circle's bounding square. Paint before the content.
    static void paintBackground(QPainter &painter, const QRectF &rect, std::optional<QColor> tint, qreal fill);
    // Paint after the content.
    static void paintRim(QPainter &painter, const QRectF &rect, qreal edge);
};

} // namespace ostrel::ui
