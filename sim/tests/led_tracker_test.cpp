// What the board log says about a LED line over time.
#include "led_tracker.h"

#include <gtest/gtest.h>

namespace {

TEST(LedTracker, SteadyChangesAreReportedAndBlinkingOnlyOnce)
{
    LedTracker led;
    EXPECT_EQ(led.update(1, 0), "");
    EXPECT_EQ(led.update(0, 100), "on");
    EXPECT_EQ(led.update(0, 5000), "");
    EXPECT_EQ(led.update(1, 6000), "off");
    // 500 ms phases: one "blinking", then quiet while it goes on.
    EXPECT_EQ(led.update(0, 6500), "blinking");
    EXPECT_EQ(led.update(1, 7000), "");
    EXPECT_EQ(led.update(0, 7500), "");
    EXPECT_EQ(led.update(0, 8900), "");
    // It stopped lit: reported once it held for 1.5 s.
    EXPECT_EQ(led.update(0, 9000), "on");
    EXPECT_EQ(led.update(0, 9500), "");
}

}  // namespace
