/*
 * Works out where the orb, its panel and the wheel go, as pure arithmetic on rectangles with no
 * state kept between calls. The side of the screen is chosen by comparing centres or edge gaps,
 * and vertical places are then clamped to the available area.
 */
#include "orbgeometry.h"

#include <algorithm>
#include <cmath>

namespace ostrel::orb {
namespace {

int rightEdge(const QRect &r)
{
    // QRect::right() would give one less: for x 0 and width 1440 this is 1440, not 1439, so gaps
    // and widths add up exactly.
    return r.x() + r.width();
}

int bottomEdge(const QRect &r)
{
    return r.y() + r.height();
}

double middleX(const QRect &r)
{
    return r.x() + r.width() / 2.0;
}

double middleY(const QRect &r)
{
    return r.y() + r.height() / 2.0;
}

// `value` kept `margin` inside [low, high] with the extent `size`; when it
// cannot be both, the low side (the top, in these coordinates) wins.
int keptInside(int value, int low, int high, int size, int margin)
{
    // The order decides who wins. With low 0, high 900 and margin 10, a size of 100 at 850 moves
    // to 790; a size of 950 first gives -60, then 10.
    value = std::min(value, high - size - margin);
    return std::max(value, low + margin);
}

} // namespace

bool OrbGeometry::onLeftHalf(const QRect &available, const QRect &orb)
{
    // Equal centres count as the right half.
    return middleX(available) > middleX(orb);
}

QPoint OrbGeometry::firstLaunchOrigin(const QRect &available)
{
    // The orb's bottom edge rests on the middle line: an area from 0 to 900 gives y = 450 - side.
    return { rightEdge(available) - side - edgeMargin, int(std::floor(middleY(available))) - side };
}

bool OrbGeometry::isOnAScreen(QPoint origin, const QList<OrbScreen> &screens)
{
    const QRect orb(origin, QSize(side, side));
    return std::any_of(screens.cbegin(), screens.cend(), [&](const OrbScreen &s) { return s.available.intersects(orb); });
}

QPoint OrbGeometry::startOrigin(const std::optional<QPoint> &stored, const QList<OrbScreen> &screens, const QRect &main)
{
    // A stored place counts while even one pixel of the orb meets an available area, so a place on
    // a screen that has gone falls back to the first one.
    if (stored && isOnAScreen(*stored, screens)) {
        return *stored;
    }
    return firstLaunchOrigin(main);
}

int OrbGeometry::tuckedX(const QRect &available, const QRect &orb)
{
    const double width = orb.width();
    // Both cases leave the same strip visible, (1 - tuckedOutside) of the width, measured from the
    // edge the orb is nearer to.
    const double x = onLeftHalf(available, orb) ? available.x() - tuckedOutside * width
                                                : rightEdge(available) - (1 - tuckedOutside) * width;
    return int(std::lround(x));
}

int OrbGeometry::untuckedX(const QRect &available, const QRect &orb)
{
    return onLeftHalf(available, orb) ? available.x() + edgeMargin : rightEdge(available) - orb.width() - edgeMargin;
}

QPoint OrbGeometry::snappedOrigin(const QRect &available, const QRect &orb)
{
    const int leftGap = orb.x() - available.x();
    const int rightGap = rightEdge(available) - rightEdge(orb);
    // An orb 100 wide at x 300 on a screen from 0 to 1440 has gaps of 300 and 1040 and goes left;
    // a tie goes right.
    const int x = leftGap < rightGap ? available.x() + edgeMargin : rightEdge(available) - orb.width() - edgeMargin;
    const int y = keptInside(orb.y(), available.y(), bottomEdge(available), orb.height(), edgeMargin);
    return { x, y };
}

QPoint OrbGeometry::panelOrigin(const QRect &available, const QRect &orb, QSize panel)
{
    const int x = onLeftHalf(available, orb) ? rightEdge(orb) + panelGap : orb.x() - panel.width() - panelGap;
    const int centred = int(std::lround(middleY(orb) - panel.height() / 2.0));
    return { x, keptInside(centred, available.y(), bottomEdge(available), panel.height(), edgeMargin) };
}

QPoint OrbGeometry::wheelPoint(const QRect &available, QPoint orbCentre)
{
    // On an area narrower than two insets the right limit, applied last, wins; vertically the top
    // does.
    int x = std::max(orbCentre.x(), available.x() + wheelInset);
    x = std::min(x, rightEdge(available) - wheelInset);
    int y = std::min(orbCentre.y(), bottomEdge(available) - wheelInset);
    y = std::max(y, available.y() + wheelInset);
    return { x, y };
}

std::optional<qsizetype> OrbGeometry::screenOf(const QList<OrbScreen> &screens, const QRect &orb)
{
    for (qsizetype i = 0; i < screens.size(); ++i) {
        // Tests the whole frame, not the available area; an orb across two screens belongs to the
        // first listed.
        if (screens[i].frame.intersects(orb)) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace ostrel::orb
