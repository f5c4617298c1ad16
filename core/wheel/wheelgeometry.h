#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace ostrel::wheel {

// The pure layout of the radial wheel: which petals sit on the inner and the
// outer ring, their size and centre, the canvas that holds them and the two
// disc radii; plus the hit test, the reach and the clamp into a screen.
//
// Coordinates are points relative to the wheel's centre, x to the right and
// y upward; angles are degrees counter-clockwise from the positive x axis.
// Equality is plain floating equality on every field (a NaN never equals),
// which is why the points are compared by hand: QPointF's == is fuzzy.
class WheelGeometry final {
public:
    static constexpr int maxPetals = 26;
    static constexpr int innerRingCapacity = 8;
    static constexpr int outerRingCapacity = 18;
    static constexpr double cornerRatio = 0.34;

    struct Slot {
        qint64 ring = 0; // 0 inner, 1 outer
        QPointF center; // each coordinate rounded to 1/1000 pt
        double diameter = 0;
        double angle = 0; // as computed, not normalised (runs down from 90)

        bool operator==(const Slot &other) const;
    };

    // The layout for `count` petals; counts above 26 are laid out as 26,
    // counts below 0 as 0.
    explicit WheelGeometry(int count = 0);

    const QList<Slot> &slots() const { return m_slots; }
    double centerRadius() const { return m_centerRadius; }
    // The side of the canvas that holds the whole wheel and its shadows.
    double size() const { return m_size; }
    // The backdrop disc: it holds every petal, grown as under the pointer,
    // with an 8-pt rim (52, the centre disc's, without petals).
    double discRadius() const { return m_discRadius; }

    // The nearest slot whose petal, widened by 10 pt, holds `point`; the
    // centre disc is never a petal; the earlier slot wins a tie.
    std::optional<qsizetype> hitTest(QPointF point) const;
    // The farthest distance from the centre that the drawn wheel covers.
    double reach() const;
    // `center` (screen coordinates) moved so that reach + margin fits inside
    // `visibleFrame` on each axis; an axis too short centres the wheel on it.
    QPointF clampCenter(QPointF center, const QRectF &visibleFrame, double margin) const;
    // Within the backdrop disc plus a 12-pt band.
    bool isInside(QPointF point) const;

    bool operator==(const WheelGeometry &other) const;

private:
    QList<Slot> m_slots;
    double m_centerRadius = 52;
    double m_size = 0;
    double m_discRadius = 0;
};

} // namespace ostrel::wheel
