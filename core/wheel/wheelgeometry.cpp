#include "wheelgeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ostrel::wheel {

namespace {

constexpr double centerDiscRadius = 52;
constexpr double outerDiameter = 68;
constexpr double outerMinimumRadius = 230;
// Adjacent petal centres stay 1.3 diameters apart (as a chord).
constexpr double spacing = 1.3;
constexpr double canvasMargin = 40;
constexpr double petalTolerance = 10;
constexpr double insideBand = 12;
// A petal under the pointer grows by this much about its centre.
constexpr double hoverGrowth = 1.08;
// The backdrop disc's rim beyond the farthest petal (grown as under the
// pointer), so that its edge never runs through a petal.
constexpr double discRim = 8;
// The backdrop's shadow, 18 pt down and blurred over 36, has faded out this
// far beyond the disc: the canvas holds it.
constexpr double discShadowReach = 50;

double roundToThousandths(double value)
{
    // std::round rounds halves away from zero.
    return std::round(value * 1000.0) / 1000.0;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

QPointF roundedPoint(double radius, double angleDegrees)
{
    const double a = radians(angleDegrees);
    return { roundToThousandths(radius * std::cos(a)), roundToThousandths(radius * std::sin(a)) };
}

// The radius at which k petals of diameter d keep their spacing, at least `minimum`.
double spacedRadius(int k, double d, double minimum)
{
    if (k <= 1) {
        return minimum;
    }
    return std::max(minimum, std::ceil(spacing * d / (2.0 * std::sin(std::numbers::pi / k))));
}

double length(QPointF p)
{
    return std::hypot(p.x(), p.y());
}

// The farthest a petal's rounded square, grown as under the pointer, reaches
// from the wheel's centre: the farthest corner of its straight part plus
// the corners' radius.
double farthestPoint(QPointF center, double diameter)
{
    const double side = hoverGrowth * diameter;
    const double radius = WheelGeometry::cornerRatio * side;
    const double straight = side / 2 - radius;
    double farthest = 0;
    for (const double dx : { -straight, straight }) {
        for (const double dy : { -straight, straight }) {
            farthest = std::max(farthest, length(center + QPointF(dx, dy)));
        }
    }
    return farthest + radius;
}

} // namespace

bool WheelGeometry::Slot::operator==(const Slot &other) const
{
    return ring == other.ring && center.x() == other.center.x() && center.y() == other.center.y()
        && diameter == other.diameter && angle == other.angle;
}

WheelGeometry::WheelGeometry(int count)
    : m_centerRadius(centerDiscRadius)
{
    const int n = std::clamp(count, 0, maxPetals);

    int inner = n;
    int outer = 0;
    if (n >= 16) {
        inner = innerRingCapacity;
        outer = n - innerRingCapacity;
    } else if (n >= 10) {
        inner = n / 2;
        outer = n - inner;
    }

    double d = 84;
    double rMin = 122;
    if (outer > 0) {
        d = 76;
        rMin = 140;
    } else if (inner >= 7) {
        rMin = 150;
    } else if (inner >= 5) {
        rMin = 136;
    }

    const double r = spacedRadius(inner, d, rMin);
    for (int i = 0; i < inner; ++i) {
        const double angle = i * -360.0 / inner + 90.0;
        m_slots.append(Slot { 0, roundedPoint(r, angle), d, angle });
    }

    double extent = r + d / 2;
    if (outer > 0) {
        const double rr = spacedRadius(outer, outerDiameter, outerMinimumRadius);
        const double step = 360.0 / outer;
        for (int j = 0; j < outer; ++j) {
            const double angle = (90.0 - step / 2) - j * step;
            m_slots.append(Slot { 1, roundedPoint(rr, angle), outerDiameter, angle });
        }
        extent = rr + outerDiameter / 2;
    }

    // The disc holds every petal whole, with a rim, whatever its count.
    m_discRadius = centerDiscRadius;
    if (n > 0) {
        double farthest = 0;
        for (const Slot &slot : std::as_const(m_slots)) {
            farthest = std::max(farthest, farthestPoint(slot.center, slot.diameter));
        }
        m_discRadius = std::ceil(farthest + discRim);
    }
    m_size = std::ceil(2 * std::max(extent + canvasMargin, m_discRadius + discShadowReach));
}

std::optional<qsizetype> WheelGeometry::hitTest(QPointF point) const
{
    if (length(point) <= m_centerRadius) {
        return std::nullopt;
    }
    std::optional<qsizetype> best;
    double bestDistance = 0;
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        const Slot &slot = m_slots.at(i);
        const double distance = length(point - slot.center);
        if (distance > slot.diameter / 2 + petalTolerance) {
            continue;
        }
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

double WheelGeometry::reach() const
{
    // A hovered petal grows by 1.08 and its rounded square reaches towards
    // its corners: about 0.649 of the diameter beyond its centre.
    double slotReach = 0;
    for (const Slot &slot : m_slots) {
        slotReach = std::max(slotReach, length(slot.center) + slot.diameter / 2 * 1.08 * std::numbers::sqrt2 * 0.85);
    }
    return std::max({ m_centerRadius, m_discRadius, slotReach });
}

QPointF WheelGeometry::clampCenter(QPointF center, const QRectF &visibleFrame, double margin) const
{
    const double m = reach() + margin;
    const auto clampAxis = [m](double value, double low, double high) {
        if (high - low >= 2 * m) {
            return std::min(std::max(value, low + m), high - m);
        }
        return (low + high) / 2;
    };
    return { clampAxis(center.x(), visibleFrame.left(), visibleFrame.left() + visibleFrame.width()),
             clampAxis(center.y(), visibleFrame.top(), visibleFrame.top() + visibleFrame.height()) };
}

bool WheelGeometry::isInside(QPointF point) const
{
    return length(point) <= m_discRadius + insideBand;
}

bool WheelGeometry::operator==(const WheelGeometry &other) const
{
    return m_slots == other.m_slots && m_centerRadius == other.m_centerRadius && m_size == other.m_size
        && m_discRadius == other.m_discRadius;
}

} // namespace ostrel::wheel
