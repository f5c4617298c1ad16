#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace ostrel::orb {

// One screen as the orb sees it, in the desktop's coordinates (top-left
// origin, y downward): its whole area and the part left by the desktop's
// panels and docks.
struct OrbScreen {
    QRect frame;
    QRect available;
    friend bool operator==(const OrbScreen &, const OrbScreen &) = default;
};

// Where the orb, its panel and the wheels it opens go: pure functions of the
// screens and the windows' rectangles. Rectangles are whole pixels; a
// rectangle's far edges are x + width and y + height. Any thread.
class OrbGeometry final {
public:
    OrbGeometry() = delete;

    static constexpr int side = 60;          // the orb window's width and height
    static constexpr int edgeMargin = 8;     // untucked and snapped orbs, the panel: this far inside
    static constexpr double tuckedOutside = 0.55; // of the orb beyond the edge when tucked
    static constexpr int panelGap = 10;      // between the orb and its panel
    static constexpr QSize panelSize { 340, 500 }; // the panel at its tallest
    static constexpr int wheelInset = 300;   // the wheel's centre stays this far inside

    // Whether the orb is on the left half of `available` (its centre left of
    // the area's centre): it then tucks to the left and its panel opens to
    // its right.
    static bool onLeftHalf(const QRect &available, const QRect &orb);

    // The first place of an orb with no stored position: 8 inside the right
    // edge, its bottom edge at the area's vertical middle.
    static QPoint firstLaunchOrigin(const QRect &available);
    // The place to start at: the stored origin when the orb there meets a
    // screen's available area, else the first-launch place on `main`.
    static QPoint startOrigin(const std::optional<QPoint> &stored, const QList<OrbScreen> &screens, const QRect &main);
    // Whether an orb at `origin` meets any screen's available area.
    static bool isOnAScreen(QPoint origin, const QList<OrbScreen> &screens);

    // The x of the tucked orb: 45 % inside its side's edge, 55 % beyond it.
    static int tuckedX(const QRect &available, const QRect &orb);
    // The x of the untucked orb: 8 inside its side's edge.
    static int untuckedX(const QRect &available, const QRect &orb);
    // Where a dragged orb settles: 8 inside the nearer side edge (the right
    // one when both are as near), and at least 8 inside the bottom, then the
    // top edge (the top wins on a screen too low for both).
    static QPoint snappedOrigin(const QRect &available, const QRect &orb);

    // The expanded panel beside the orb, 10 from it: to its right when the
    // orb is on the left half, else to its left (never moved onto the
    // screen sideways); centred on it vertically, kept 8 inside the bottom,
    // then the top edge.
    static QPoint panelOrigin(const QRect &available, const QRect &orb, QSize panel = panelSize);

    // Where a wheel opened from the orb centres: the orb's centre moved 300
    // inside every edge; where the area is narrower or lower than 600, the
    // right and the top limits win.
    static QPoint wheelPoint(const QRect &available, QPoint orbCentre);

    // The index of the first screen whose frame meets `orb`; none when none does.
    static std::optional<qsizetype> screenOf(const QList<OrbScreen> &screens, const QRect &orb);
};

} // namespace ostrel::orb
