#include "orbfixture.h"

#include "desktop/compositorwatch.h"

using namespace ostrel;
using test::OrbTest;

// A compositor that starts or stops while the orb shows: the orb's window is
// made again for the new look (its alpha channel is chosen when it is made),
// on screen where the old one stood, cut to its disc only without one.
TEST_F(OrbTest, TheOrbFollowsACompositorThatStartsOrStops)
{
    compositor = false;
    const QPoint origin = showOrb().pos();
    ASSERT_FALSE(controller.orb()->translucent());
    EXPECT_FALSE(controller.orb()->mask().isEmpty());
    for (const bool running : { true, false }) {
        compositor = running;
        desktop::CompositorWatch::shared().setRunning(running);
        ASSERT_NE(controller.orb(), nullptr);
        EXPECT_EQ(controller.orb()->translucent(), running);
        EXPECT_EQ(controller.orb()->mask().isEmpty(), running);
        EXPECT_TRUE(controller.orb()->isVisible());
        EXPECT_EQ(controller.orb()->pos(), origin);
    }
    desktop::CompositorWatch::shared().setRunning(false);
}
