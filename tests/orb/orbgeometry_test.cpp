// Where the orb, its panel and its wheels go, over several screens.

#include "orb/orbgeometry.h"

#include <gtest/gtest.h>

using ostrel::orb::OrbGeometry;
using ostrel::orb::OrbScreen;

namespace {

// A primary screen with a panel along its bottom, one to its right and one
// above it, higher up in the desktop's coordinates.
const OrbScreen primary { QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040) };
const OrbScreen right { QRect(1920, 0, 1280, 800), QRect(1920, 30, 1280, 770) };
const OrbScreen above { QRect(200, -900, 1600, 900), QRect(200, -900, 1600, 900) };
const QList<OrbScreen> screens { primary, right, above };

QRect orbAt(int x, int y)
{
    return { x, y, OrbGeometry::side, OrbGeometry::side };
}

TEST(OrbGeometry, FirstLaunchIsAtTheRightEdgeWithTheOrbsBottomAtTheMiddle)
{
    EXPECT_EQ(OrbGeometry::firstLaunchOrigin(primary.available), QPoint(1920 - 60 - 8, 520 - 60));
    EXPECT_EQ(OrbGeometry::firstLaunchOrigin(right.available), QPoint(3200 - 68, 30 + 385 - 60));
    EXPECT_EQ(OrbGeometry::firstLaunchOrigin(above.available), QPoint(1800 - 68, -450 - 60));
}

TEST(OrbGeometry, TuckLeavesFortyFivePercentVisibleAndUntuckIsEightInside)
{
    const struct {
        OrbScreen screen;
        QRect orb;
        int tucked;
        int untucked;
    } cases[] = {
        { primary, orbAt(1852, 460), 1920 - 27, 1852 },
        { primary, orbAt(8, 460), -33, 8 },
        { right, orbAt(3132, 100), 3200 - 27, 3132 },
        { right, orbAt(1928, 100), 1920 - 33, 1928 },
        { above, orbAt(220, -500), 200 - 33, 208 },
    };
    for (const auto &c : cases) {
        const int tucked = OrbGeometry::tuckedX(c.screen.available, c.orb);
        EXPECT_EQ(tucked, c.tucked) << c.orb.x();
        // What stays on the screen is 27 of the orb's 60 pixels.
        const QRect tuckedOrb = orbAt(tucked, c.orb.y());
        EXPECT_EQ(tuckedOrb.intersected(c.screen.available).width(), 27) << c.orb.x();
        EXPECT_EQ(OrbGeometry::untuckedX(c.screen.available, tuckedOrb), c.untucked) << c.orb.x();
    }
}

TEST(OrbGeometry, ASnappedOrbGoesToTheNearerSideWithTiesToTheRight)
{
    const QRect area(0, 0, 1000, 800);
    // Centred: 470 on either side.
    EXPECT_EQ(OrbGeometry::snappedOrigin(area, orbAt(470, 300)), QPoint(932, 300));
    EXPECT_EQ(OrbGeometry::snappedOrigin(area, orbAt(469, 300)), QPoint(8, 300));
    EXPECT_EQ(OrbGeometry::snappedOrigin(area, orbAt(471, 300)), QPoint(932, 300));
    // Kept 8 inside the top and the bottom.
    EXPECT_EQ(OrbGeometry::snappedOrigin(area, orbAt(100, -40)), QPoint(8, 8));
    EXPECT_EQ(OrbGeometry::snappedOrigin(area, orbAt(900, 790)), QPoint(932, 800 - 68));
    // On the screen to the right, in its own area.
    EXPECT_EQ(OrbGeometry::snappedOrigin(right.available, orbAt(2000, 10)), QPoint(1928, 38));
    // A screen too low for both margins: the top one wins.
    EXPECT_EQ(OrbGeometry::snappedOrigin(QRect(0, 500, 800, 70), orbAt(100, 520)), QPoint(8, 508));
}

TEST(OrbGeometry, ThePanelOpensBesideTheOrbTowardsTheMiddle)
{
    const QSize panel = OrbGeometry::panelSize;
    // Left half: to the orb's right, 10 from it, centred on it.
    EXPECT_EQ(OrbGeometry::panelOrigin(primary.available, orbAt(8, 400), panel), QPoint(78, 430 - 250));
    EXPECT_TRUE(OrbGeometry::onLeftHalf(primary.available, orbAt(8, 400)));
    // Right half: to its left.
    EXPECT_EQ(OrbGeometry::panelOrigin(primary.available, orbAt(1852, 400), panel), QPoint(1852 - 350, 180));
    EXPECT_FALSE(OrbGeometry::onLeftHalf(primary.available, orbAt(1852, 400)));
    // Near the bottom and the top: kept 8 inside.
    EXPECT_EQ(OrbGeometry::panelOrigin(primary.available, orbAt(1852, 1000), panel).y(), 1040 - 508);
    EXPECT_EQ(OrbGeometry::panelOrigin(primary.available, orbAt(1852, 0), panel).y(), 8);
    // Sideways it is never pulled onto the screen.
    EXPECT_EQ(OrbGeometry::panelOrigin(QRect(0, 0, 300, 1000), orbAt(232, 400), panel).x(), 232 - 350);
    // On a screen lower than 516 its top sits 8 below the area's top.
    for (const int orbY : { 0, 150, 300, 400 }) {
        EXPECT_EQ(OrbGeometry::panelOrigin(QRect(0, 100, 1200, 480), orbAt(1132, 100 + orbY), panel).y(), 108) << orbY;
    }
    EXPECT_EQ(OrbGeometry::panelOrigin(above.available, orbAt(220, -500), panel), QPoint(290, -720));
}

TEST(OrbGeometry, TheWheelOpensThreeHundredInside)
{
    // The orb's centre at the right edge: the wheel moves in.
    EXPECT_EQ(OrbGeometry::wheelPoint(primary.available, QPoint(1882, 530)), QPoint(1620, 530));
    EXPECT_EQ(OrbGeometry::wheelPoint(primary.available, QPoint(38, 30)), QPoint(300, 300));
    EXPECT_EQ(OrbGeometry::wheelPoint(primary.available, QPoint(38, 1030)), QPoint(300, 740));
    EXPECT_EQ(OrbGeometry::wheelPoint(right.available, QPoint(3170, 40)), QPoint(2900, 330));
    // Narrower and lower than 600: the right and the top limits win.
    EXPECT_EQ(OrbGeometry::wheelPoint(QRect(0, 0, 500, 500), QPoint(30, 30)), QPoint(200, 300));
    EXPECT_EQ(OrbGeometry::wheelPoint(QRect(0, 0, 500, 500), QPoint(470, 470)), QPoint(200, 300));
    EXPECT_EQ(OrbGeometry::wheelPoint(QRect(100, 100, 400, 400), QPoint(130, 470)), QPoint(200, 400));
}

TEST(OrbGeometry, AStoredPlaceCountsOnlyOnAScreen)
{
    const QRect main = primary.available;
    const QPoint first = OrbGeometry::firstLaunchOrigin(main);
    // Nothing stored.
    EXPECT_EQ(OrbGeometry::startOrigin(std::nullopt, screens, main), first);
    // The top-left corner is a place like any other.
    EXPECT_EQ(OrbGeometry::startOrigin(QPoint(0, 0), screens, main), QPoint(0, 0));
    // On a screen that is still there, tucked half beyond its edge included.
    EXPECT_EQ(OrbGeometry::startOrigin(QPoint(3173, 200), screens, main), QPoint(3173, 200));
    EXPECT_EQ(OrbGeometry::startOrigin(QPoint(300, -700), screens, main), QPoint(300, -700));
    // On a screen that is gone, or in a gap between screens.
    EXPECT_EQ(OrbGeometry::startOrigin(QPoint(3173, 200), { primary }, main), first);
    EXPECT_EQ(OrbGeometry::startOrigin(QPoint(2500, 1200), screens, main), first);
    EXPECT_EQ(OrbGeometry::startOrigin(QPoint(-5000, 0), screens, main), first);
    // Under the bottom panel only: not on the available area.
    EXPECT_EQ(OrbGeometry::startOrigin(QPoint(500, 1041), screens, main), first);
}

TEST(OrbGeometry, TheOrbsScreenIsTheFirstItMeets)
{
    EXPECT_EQ(OrbGeometry::screenOf(screens, orbAt(1890, 100)), 0);
    EXPECT_EQ(OrbGeometry::screenOf(screens, orbAt(1930, 100)), 1);
    EXPECT_EQ(OrbGeometry::screenOf(screens, orbAt(500, -100)), 2);
    EXPECT_EQ(OrbGeometry::screenOf(screens, orbAt(2500, 1200)), std::nullopt);
}

} // namespace
