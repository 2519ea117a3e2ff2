// The window server on a 64 x 48 memory plane.
#pragma once

#include "nanox.h"

#include <gtest/gtest.h>

class NanoxTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64, kHeight = 48;
    void SetUp() override
    {
        // The memory screen is chosen before GrOpen so the server draws into the 64 x 48 plane
        // that Pixel reads; any GrOpen result but 1 stops the test.
        GsUseMemoryScreen(kWidth, kHeight);
        ASSERT_EQ(GrOpen(), 1);
        m_gc = GrNewGC();
    }
    void TearDown() override
    {
        GrClose();
        // Resetting the clock undoes the fake clock TimerTest installs.
        GsSetClock(nullptr);
    }
    std::uint16_t Pixel(int x, int y) const { return GsScreenPixels()[y * kWidth + x]; }
    // Events queued so far, in order.
    std::vector<GR_EVENT> TakeEvents()
    {
        std::vector<GR_EVENT> events;
        for (;;) {
            GR_EVENT ev {};
            GrCheckNextEvent(&ev);
            if (ev.type == GR_EVENT_TYPE_NONE)
                return events;
            events.push_back(ev);
        }
    }
    GR_GC_ID m_gc = 0;
};

// RGB565 values: red in the top 5 bits, green in the middle 6, blue in the low 5.
constexpr std::uint16_t kRed565 = 0xF800, kGreen565 = 0x07E0, kBlue565 = 0x001F, kWhite565 = 0xFFFF;
constexpr GR_COLOR kRed = GR_RGB(255, 0, 0), kGreen = GR_RGB(0, 255, 0), kBlue = GR_RGB(0, 0, 255);
