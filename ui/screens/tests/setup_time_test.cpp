// The date and time screen: the steps and their wrap-around, the values
// following the clock until an arrow is touched, an arrow held down
// repeating its step (timers across the wrap of their 32-bit clock), and
// saving through the board's RTC and the simulated system clock.
#include "settings_fixture.h"

#include "ui_popup.h"
#include "ui_setup.h"
#include "ui_setup_time.h"

#include "board.h"
#include "rvx_button.h"

#include <sys/time.h>

#include <cstdlib>

namespace {

// Both clocks are globals so the plain function pointers given to GsSetClock and
// UISetupTime::SetClock can read them. g_now counts milliseconds and moves only through Advance.
// g_wall holds the wall time in seconds that the screen shows.
std::uint64_t g_now = 0;
std::uint64_t TestClock() { return g_now; }
time_t g_wall = kFixedTime;
time_t WallClock() { return g_wall; }

class SetupTimeTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // With 1000 ms left before the wrap, the held-arrow test passes it during its second 400
        // ms wait (399 + 400 + 400 = 1199). Its repeats must therefore keep their timing across
        // the wrap.
        g_now = 4294967296ull - 1000;  // timers cross 2^32 ms
        g_wall = kFixedTime;           // 2026-03-07 09:05:04
        GsSetClock(TestClock);
        UISetupTime::SetClock(WallClock);
    }
    void TearDown() override
    {
        UISetupTime::SetClock(nullptr);
        SettingsTest::TearDown();
        GsSetClock(nullptr);
    }
    // Touch events at the centre of one of the screen's arrows: 1 down, 2 up, 3 motion.
    void Touch(UISetupTime& screen, const char* arrow, int kind, int dx = 0)
    {
        auto* button = static_cast<RVXButton*>(screen.FindChild(arrow));
        ASSERT_NE(button, nullptr) << arrow;
        RVXApp::PostEvent(GR_EVENT_TYPE_TOUCH, static_cast<unsigned>(kind),
            static_cast<unsigned>(button->x + button->width / 2 + dx), static_cast<unsigned>(button->y + button->height / 2));
        Drain();
    }
    // Each press is a down and an up touch with no clock movement between them. The step happens
    // on the down touch, and no repeat interval can pass before the release.
    void Press(UISetupTime& screen, const char* arrow, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            Touch(screen, arrow, 1);
            Touch(screen, arrow, 2);
        }
    }
    void Advance(unsigned ms)
    {
        g_now += ms;
        Drain();
    }
    std::string Texts(const UISetupTime& screen)
    {
        std::string all;
        for (int f = 0; f < UISetupTime::FIELDS; ++f)
            all += std::string(f ? " " : "") + screen.GetText(static_cast<UISetupTime::FIELD>(f));
        return all;
    }
};

// Stepping up from 2035, or from a year out of range, gives 2012. Stepping down goes on past 2012
// to 2000 and wraps to 2035 only below that. Days wrap between 1 and 31 whatever the month.
TEST_F(SetupTimeTest, StepsWrapAroundAtBothEnds)
{
    using F = UISetupTime;
    struct Case {
        UISetupTime::FIELD field;
        int value, delta, after;
    };
    const Case cases[] = {
        {F::YEAR, 2035, +1, 2012}, {F::YEAR, 2000, -1, 2035}, {F::YEAR, 2011, +1, 2012}, {F::YEAR, 2040, +1, 2012},
        {F::YEAR, 2026, -1, 2025}, {F::MONTH, 12, +1, 1}, {F::MONTH, 1, -1, 12}, {F::DAY, 31, +1, 1},
        {F::DAY, 1, -1, 31}, {F::DAY, 28, +1, 29}, {F::HOUR, 23, +1, 0}, {F::HOUR, 0, -1, 23},
        {F::MINUTE, 59, +1, 0}, {F::MINUTE, 0, -1, 59}, {F::SECOND, 59, +1, 0}, {F::SECOND, 0, -1, 59},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UISetupTime::StepValue(c.field, c.value, c.delta), c.after) << c.field << " " << c.value;
}

TEST_F(SetupTimeTest, ValuesFollowTheClockUntilAnArrowIsTouched)
{
    UISetupTime time;
    time.Show();
    Drain();
    EXPECT_EQ(Texts(time), "26 03 07 09 05 04");
    g_wall += 3600 + 2;
    Advance(UISetupTime::kRefreshMs);
    EXPECT_EQ(Texts(time), "26 03 07 10 05 06");
    Press(time, "TimeYearUp", 10);
    EXPECT_EQ(Texts(time), "12 03 07 10 05 06") << "2026 + 10 steps passes 2035";
    g_wall += 60;
    Advance(5 * UISetupTime::kRefreshMs);
    EXPECT_EQ(Texts(time), "12 03 07 10 05 06") << "the clock no longer shows through";
    Press(time, "TimeYearDown", 13);
    EXPECT_EQ(time.GetValue(UISetupTime::YEAR), 2035) << "2012 - 13 steps passes 2000";
    // Hiding and showing again drops the touched values. g_wall is now 3600 + 2 + 60 seconds past
    // the start, hence 10:06:06.
    time.Hide();
    time.Show();
    Drain();
    EXPECT_EQ(Texts(time), "26 03 07 10 06 06") << "a new showing reads the clock again";
}

TEST_F(SetupTimeTest, AHeldArrowRepeatsUntilReleasedOrLeft)
{
    UISetupTime time;
    time.Show();
    Drain();
    // The touch steps the minute from 05 to 06 at once, and no repeat comes within 399 ms. With a
    // 400 ms period, the waits up to 1599 ms add three more steps, reaching 09.
    Touch(time, "TimeMinUp", 1);
    EXPECT_EQ(time.GetValue(UISetupTime::MINUTE), 6) << "one step at the touch";
    Advance(399);
    EXPECT_EQ(time.GetValue(UISetupTime::MINUTE), 6);
    for (int i = 0; i < 3; ++i)
        Advance(400);
    EXPECT_EQ(time.GetValue(UISetupTime::MINUTE), 9);
    Touch(time, "TimeMinUp", 3, 10);  // moving inside the arrow
    Advance(400);
    EXPECT_EQ(time.GetValue(UISetupTime::MINUTE), 10);
    Touch(time, "TimeMinUp", 3, 40);  // off the arrow
    Advance(2000);
    EXPECT_EQ(time.GetValue(UISetupTime::MINUTE), 10);
    Touch(time, "TimeMinUp", 2, 40);

    // The touch steps the second from 04 to 03, and the two 400 ms waits step it twice more, to
    // 01. After the release, 2000 ms pass with no step. The minute still at 10 shows the first
    // arrow's repeat did not come back.
    Touch(time, "TimeSecDown", 1);
    Advance(400);
    Advance(400);
    Touch(time, "TimeSecDown", 2);
    Advance(2000);
    EXPECT_EQ(time.GetValue(UISetupTime::SECOND), 1);
    EXPECT_EQ(time.GetValue(UISetupTime::MINUTE), 10);
}

// 31 February 2028 is what mktime makes of it, 2 March; the host's clock
// is not touched, only the board's.
TEST_F(SetupTimeTest, SaveSetsTheRtcAndTheBoardsClock)
{
    UISetup setup;
    UISetupTime time;
    time.SetSetupSystemObj(&setup);
    time.Show();
    Drain();
    // Year 26 to 28, month 03 to 02, day 07 down six steps to 01 and once more wrapping to 31,
    // hour 09 to 13. The result is a date that mktime turns into the next month when saved.
    Press(time, "TimeYearUp", 2);
    Press(time, "TimeMonthDown");
    Press(time, "TimeDayDown", 7);
    Press(time, "TimeHourUp", 4);
    EXPECT_EQ(Texts(time), "28 02 31 13 05 04");
    // Take empties the fake log, so a find result of 0 below means the RTC call is the first entry
    // after saving.
    fake::Take();
    auto* save = static_cast<RVXButton*>(time.FindChild("HeadRightSetup"));
    ASSERT_NE(save, nullptr);
    PostTap(save->x + 40, save->y + 27);
    PostTap(57 + 129 + 50, 38 + 175 + 24);  // the "TimeSetOK" popup's OK
    Drain();
    EXPECT_EQ(fake::Take().find("RtcSetTime(2028-03-02 13:05:04)"), 0u);
    EXPECT_TRUE(setup.IsVisible());
    EXPECT_EQ(UISplash::GetGlobal(), nullptr);
    const time_t wanted = 1835615104;  // 2028-03-02 13:05:04 UTC
    EXPECT_LE(std::llabs(static_cast<long long>(board_time() - wanted)), 5);
    EXPECT_GT(std::llabs(static_cast<long long>(std::time(nullptr) - wanted)), 86400);
    // The board clock is reset from the host's clock so later tests do not run at the saved time.
    struct timeval host {};
    gettimeofday(&host, nullptr);
    board_settimeofday(&host);
}

}  // namespace
