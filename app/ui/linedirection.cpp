/*
 * Turns fractions of a track into a rectangle, mirrored for right-to-left.
 */
#include "linedirection.h"

namespace ostrel::ui {

QRectF leadingSpan(const QRectF &track, qreal from, qreal length, Qt::LayoutDirection direction)
{
    const qreal width = track.width() * length;
    const qreal offset = track.width() * from;
    // On a track from 0 to 200, the first quarter starts at 0, or at 150 right-to-left.
    const qreal left = direction == Qt::RightToLeft ? track.right() - offset - width : track.left() + offset;
    return { left, track.top(), width, track.height() };
}

} // namespace ostrel::ui
