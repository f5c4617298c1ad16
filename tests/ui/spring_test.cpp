/*
 * Samples springs of several responses and dampings over time, and checks where they start, when
 * they settle and how far they overshoot.
 */
#include "ui/spring.h"

#include <gtest/gtest.h>

using ostrel::ui::Spring;

TEST(Spring, StartsAtZeroSettlesAtOneAndOvershootsWhenUnderdamped)
{
    for (const Spring spring : { Spring { 0.25, 0.8 }, Spring { 0.2, 0.7 }, Spring { 0.28, 0.85 }, Spring { 0.3, 1.0 } }) {
        EXPECT_EQ(spring.value(0), 0);
        // The settling time counts milliseconds, while value() takes seconds.
        const double settle = spring.settlingTime().count() / 1000.0;
        EXPECT_GT(settle, 0.1);
        EXPECT_LT(settle, 1.0);
        EXPECT_NEAR(spring.value(settle), 1.0, 0.002);
        double peak = 0;
        for (double t = 0; t <= settle; t += 0.001) {
            peak = std::max(peak, spring.value(t));
        }
        if (spring.dampingFraction < 1) {
            EXPECT_GT(peak, 1.0);
            EXPECT_LT(peak, 1.2);
        } else {
            // With a damping of 1 the spring never passes its goal; the margin only absorbs
            // rounding.
            EXPECT_LE(peak, 1.0 + 1e-9);
        }
    }
    // A shorter response is faster.
    EXPECT_LT((Spring { 0.2, 0.8 }).settlingTime(), (Spring { 0.4, 0.8 }).settlingTime());
}
