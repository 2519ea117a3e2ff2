// A watch on fake ports and a test clock: settings with values off the
// natural grid, the car parked, and helpers that run the watch's cycles.
#pragma once

#include "fake_ports.h"
#include "touch.h"
#include "watch.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

class WatchFixture {
public:
    WatchFixture()
    {
        b.clock.now = 5000000;
        b.ports.touch = &touch;
        b.setup.tempGuard = 1;
        b.setup.tempCutOff = 73;
        b.setup.tempWakeUp = 61;
        b.setup.lcdSleepGuard = 0;
        b.setup.lcdSleepOnTemp = 83;
        b.setup.lcdSleepOffTemp = 77;
        b.setup.voltGuard = 1;
        b.setup.voltCutOff = 117;
        b.setup.voltWakeUp = 124;
        b.setup.voltCalibration = 0;
        b.setup.lcdOffTime = 60;
        b.app.dvrMode = 2;
        b.devices.levels[WATCH_LINE_DC_DETECT] = 0;
        b.devices.video = 0;
    }

    // Starts the service (lines, camera, channel) and forgets its calls.
    void Prepare()
    {
        EXPECT_EQ(watch.Prepare(), 1);
        b.devices.calls.clear();
    }

    // Runs cycles for `ms` of clock time. Returns how the board went away
    // ("McuCpuReset", "ExitProcess" ...), "ended" when the thread would end,
    // or "" when the watch still runs.
    std::string RunFor(std::uint32_t ms)
    {
        std::uint32_t spent = 0;
        while (spent < ms) {
            UiMs before = b.clock.now;
            try {
                if (!watch.Cycle())
                    return "ended";
            } catch (const BoardGone& gone) {
                return gone.how;
            }
            spent += UiMsSince(b.clock.now, before);
        }
        return "";
    }

    // The calls of `expected` appear in this order among the board's calls.
    static void ExpectInOrder(const std::vector<std::string>& calls, std::initializer_list<std::string> expected)
    {
        auto at = calls.begin();
        for (const std::string& call : expected) {
            at = std::find(at, calls.end(), call);
            ASSERT_NE(at, calls.end()) << "missing or out of order: " << call;
            ++at;
        }
    }

    int CountUserEvents(unsigned number) const
    {
        int count = 0;
        for (const PostedEvent& e : b.ui.events)
            count += e.type == UI_EVENT_USER && e.p1 == number;
        return count;
    }

    FakeBoard b;
    TouchService touch {b.ports};
    Watch watch {b.ports};
};

// Clock values a test window starts at: far from the wrap of the 32-bit
// millisecond clock, and 1.5 s before it, so the window straddles it.
inline auto WatchClockStarts()
{
    return ::testing::Values(UiMs {5000000}, static_cast<UiMs>(0u - 1500u));
}
