// The touch filter as tables of raw sample sequences and the events they
// post; the LCD idle switch on the test clock.
#include "fake_ports.h"
#include "touch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One read of the device: a pen record alone, or one sample packet.
using Read = std::vector<InputRecord>;

// Pen(true) opens a touch and Pen(false) lifts it; the cases below expect samples outside such a
// pair to post nothing.
Read Pen(bool down)
{
    return {{0, 0, INPUT_EV_KEY, INPUT_BTN_TOUCH, down ? 1 : 0}};
}

// Each sample is one whole packet in the order x, y, pressure, report end, with the pressure
// always 180; RecordsOutOfOrderDropTheSample shows that the same records in another order are
// dropped.
Read Sample(int x, int y)
{
    return {{0, 0, INPUT_EV_ABS, INPUT_ABS_X, x}, {0, 0, INPUT_EV_ABS, INPUT_ABS_Y, y},
        {0, 0, INPUT_EV_ABS, INPUT_ABS_PRESSURE, 180}, {0, 0, INPUT_EV_SYN, 0, 0}};
}

// A press: pen down, the samples, pen up.
std::vector<Read> Press(const std::vector<std::pair<int, int>>& samples, bool lift = true)
{
    std::vector<Read> reads {Pen(true)};
    for (auto [x, y] : samples)
        reads.push_back(Sample(x, y));
    // With lift false the touch stays open, so only a down can be posted, as the "no lift" case
    // expects.
    if (lift)
        reads.push_back(Pen(false));
    return reads;
}

// Samples moving from (x, y) by (dx, dy) per sample.
std::vector<std::pair<int, int>> Line(int count, int x, int y, int dx, int dy)
{
    std::vector<std::pair<int, int>> samples;
    // Counting starts at 1, so the start point is never itself a sample: Line(3, 1000, 2000, 30,
    // 0) gives x = 1030, 1060, 1090.
    for (int i = 1; i <= count; ++i)
        samples.push_back({x + dx * i, y + dy * i});
    return samples;
}

std::string Describe(const std::vector<PostedEvent>& events)
{
    std::string text;
    for (const PostedEvent& e : events) {
        if (!text.empty())
            text += " ";
        // Any other p1 prints as "?", so an unexpected kind still shows up in the compared string;
        // p2 and p3 print as x and y.
        const char* kind = e.p1 == TOUCH_DOWN ? "down" : e.p1 == TOUCH_UP ? "up" : e.p1 == TOUCH_MOTION ? "motion" : "?";
        text += std::string(kind) + "(" + std::to_string(static_cast<int>(e.p2)) + ","
            + std::to_string(static_cast<int>(e.p3)) + ")";
    }
    return text;
}

class TouchTest : public ::testing::Test {
protected:
    // Points the board's ports at the fixture's own service before any test feeds it.
    void SetUp() override { b.ports.touch = &touch; }

    void Feed(const std::vector<Read>& reads, bool oneRecordAtATime = false)
    {
        for (const Read& read : reads) {
            // Each record goes to its own Process call, so a packet split across reads must give
            // the same events as a whole one.
            if (oneRecordAtATime) {
                for (const InputRecord& record : read)
                    touch.Process(&record, 1);
            } else {
                touch.Process(read.data(), static_cast<int>(read.size()));
            }
        }
    }

    // Checks that every posted event is a touch event, then clears the list so the next call
    // describes only what came later.
    std::string Posted()
    {
        for (const PostedEvent& e : b.ui.events)
            EXPECT_EQ(e.type, UI_EVENT_TOUCH);
        std::string text = Describe(b.ui.events);
        b.ui.events.clear();
        return text;
    }

    FakeBoard b;
    TouchService touch {b.ports};
};

TEST_F(TouchTest, RawSampleSequencesPostTheirEvents)
{
    struct Case {
        const char* name;
        std::vector<Read> reads;
        std::string posted;
    };
    // 25 unmoving samples reach the examined positions at samples 10 and 21, where an unmoved
    // average must post no motion.
    std::vector<std::pair<int, int>> steady(25, {1500, 2100});
    // A two-sample press, then a three-sample one: the expected down is the second press's own
    // average, (2400+2403+2406)/3 = 2403, so the first press's samples must not carry over.
    std::vector<Read> twoTaps = Press({{300, 3500}, {300, 3500}});
    for (const Read& read : Press({{2400, 900}, {2403, 903}, {2406, 906}}))
        twoTaps.push_back(read);
    // The expected points fit a down at the average of the first three samples, an up at the
    // average of the last three, and motion only from the examined 5-sample average. Three
    // samples: (1200+1210+1223)/3 = 1211 and (1800+1790+1801)/3 = 1797. Drift: the averages at
    // samples 10, 21 and 32 are y = 1960, 1905 and 1850; only 1850, 140 from 1990, is reported,
    // while 1905 at 85 is not. Drag: sample 10 averages 2096, 72 from 2024, and the press ends at
    // 20 samples.
    const Case cases[] = {
        {"a tap of two samples posts nothing", Press({{1200, 1800}, {1210, 1790}}), ""},
        {"three samples: down and up at their average", Press({{1200, 1800}, {1210, 1790}, {1223, 1801}}),
            "down(1211,1797) up(1211,1797)"},
        {"a steady press: one down, no motion", Press(steady), "down(1500,2100) up(1500,2100)"},
        // The 5-sample average is examined at samples 10, 21, 32 ...: here it
        // has moved 180 and then 330 units since the last report.
        {"a moving press", Press(Line(22, 1000, 2000, 30, 0)),
            "down(1060,2000) motion(1240,2000) motion(1570,2000) up(1630,2000)"},
        {"a slow drift reports only past 100 units",
            Press(Line(33, 1000, 2000, 0, -5)), "down(1000,1990) motion(1000,1850) up(1000,1840)"},
        {"a drag whose motion falls between the examined samples", Press(Line(20, 1000, 2000, 0, 12)),
            "down(1000,2024) up(1000,2228)"},
        {"a short tap leaves nothing for the next touch", twoTaps, "down(2403,903) up(2403,903)"},
        {"samples after the lift post nothing", {Pen(true), Sample(100, 100), Pen(false), Sample(100, 100),
                                                     Sample(100, 100), Sample(100, 100)}, ""},
        {"no lift: no up", Press({{700, 700}, {700, 700}, {700, 700}}, false), "down(700,700)"},
        {"samples before any pen record post nothing", {Sample(5, 5), Sample(5, 5), Sample(5, 5)}, ""},
    };
    // Each case runs on a fresh board and service, not the fixture's, once as whole packets and
    // once one record a call, and both runs must post the same string.
    for (const Case& c : cases) {
        for (bool oneAtATime : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oneAtATime ? ", one record a read" : ", one packet a read"));
            FakeBoard board;
            TouchService service(board.ports);
            for (const Read& read : c.reads) {
                if (oneAtATime) {
                    for (const InputRecord& record : read)
                        service.Process(&record, 1);
                } else {
                    service.Process(read.data(), static_cast<int>(read.size()));
                }
            }
            EXPECT_EQ(Describe(board.ui.events), c.posted);
        }
    }
}

TEST_F(TouchTest, RecordsOutOfOrderDropTheSample)
{
    Feed({Pen(true)});
    // y before x, a pressure without y, a report end half way: each drops what it interrupts.
    InputRecord broken[] = {{0, 0, INPUT_EV_ABS, INPUT_ABS_Y, 900}, {0, 0, INPUT_EV_ABS, INPUT_ABS_X, 900},
        {0, 0, INPUT_EV_ABS, INPUT_ABS_PRESSURE, 180}, {0, 0, INPUT_EV_SYN, 0, 0}};
    // y before x: the whole sample is dropped.
    touch.Process(broken, 4);
    InputRecord half[] = {{0, 0, INPUT_EV_ABS, INPUT_ABS_X, 900}, {0, 0, INPUT_EV_ABS, INPUT_ABS_Y, 900},
        {0, 0, INPUT_EV_SYN, 0, 0}};
    touch.Process(half, 3);
    // The report end is ignored half way, so the next sample's x is out of
    // order too: of these three only two count.
    Feed({Sample(1000, 1000), Sample(1000, 1000), Sample(1000, 1000)});
    EXPECT_EQ(Posted(), "");
    // This sample is the third that counts, so the down comes at (1000+1000+1003)/3 = 1001, and
    // three counted samples are needed for any down.
    Feed({Sample(1003, 1000)});
    EXPECT_EQ(Posted(), "down(1001,1000)");
}

TEST_F(TouchTest, ALockedPanelPostsNothingButStillCountsAsActivity)
{
    // The idle time is in seconds: 30 here is the 30 000 ms the idle tests measure.
    touch.SetHibernation(30);
    touch.Lock();
    b.clock.Advance(29000);
    // The press comes 29 s after the lock. At the check 29 s later the screen has been idle 58 s
    // since the lock but only 29 s since the press, so a screen still on shows the locked press
    // was counted.
    Feed(Press({{800, 800}, {800, 800}, {800, 800}}));
    EXPECT_EQ(Posted(), "");
    b.clock.Advance(29000);
    touch.CheckIdle();
    EXPECT_FALSE(touch.ScreenOff());
    touch.Unlock();
    Feed(Press({{800, 800}, {800, 800}, {800, 800}}));
    EXPECT_EQ(Posted(), "down(800,800) up(800,800)");
}

class TouchIdleTest : public TouchTest, public ::testing::WithParamInterface<UiMs> {};

// The second start lies 10 s before the 32-bit millisecond clock wraps, so every window of 30 s or
// more crosses the wrap.
INSTANTIATE_TEST_SUITE_P(Clock, TouchIdleTest,
    ::testing::Values(UiMs {123456}, static_cast<UiMs>(0u - 10000u)));

TEST_P(TouchIdleTest, TheLcdGoesDarkAfterTheIdleTimeAndTheNextPenDownOnlyWakesIt)
{
    b.clock.now = GetParam();
    touch.SetHibernation(30);
    // Exactly 30 000 ms idle is not enough; the screen goes dark only at the check after 31 000
    // ms.
    b.clock.Advance(30000);
    touch.CheckIdle();
    EXPECT_FALSE(touch.ScreenOff()) << "30 s is not more than the time-out";
    b.clock.Advance(1000);
    touch.CheckIdle();
    EXPECT_TRUE(touch.ScreenOff());
    EXPECT_TRUE(b.devices.lcdSleep);
    EXPECT_FALSE(b.devices.backlight);
    // The backlight goes off first, then the panel is put to sleep.
    EXPECT_EQ(b.devices.calls, (std::vector<std::string> {"LcdBacklightOff", "LcdEnterSleep"}));

    // Dark and still idle: the panel is not put to sleep again every second.
    b.clock.Advance(5000);
    // 5 s later the screen is still dark, and the call count stays at the two above.
    touch.CheckIdle();
    EXPECT_EQ(b.devices.calls.size(), 2u);

    // The waking touch posts nothing, not even its samples.
    Feed(Press({{1200, 1800}, {1200, 1800}, {1200, 1800}, {1200, 1800}}));
    EXPECT_EQ(Posted(), "");
    EXPECT_FALSE(touch.ScreenOff());
    EXPECT_FALSE(b.devices.lcdSleep);
    EXPECT_TRUE(b.devices.backlight);
    // After the swallowed waking press, a normal three-sample press posts its down and up.
    Feed(Press({{1200, 1800}, {1200, 1800}, {1200, 1800}}));
    EXPECT_EQ(Posted(), "down(1200,1800) up(1200,1800)");

    // A touch counts from its lift: 20 s later the screen is still on.
    b.clock.Advance(20000);
    // 20 s after the lift is still below the 30 s time-out.
    touch.CheckIdle();
    EXPECT_FALSE(touch.ScreenOff());
}

TEST_P(TouchIdleTest, ADarkScreenThatSomeoneLitIsSwitchedOffAgain)
{
    b.clock.now = GetParam();
    touch.SetHibernation(60);
    b.clock.Advance(61000);
    touch.CheckIdle();
    ASSERT_TRUE(touch.ScreenOff());
    // The panel is woken directly on the board, not through the service; a single CheckIdle a
    // second later must put it to sleep again.
    b.ui.LockDisplay();  // a screen lights it again
    b.devices.LcdExitSleep();
    b.ui.UnlockDisplay();
    b.devices.calls.clear();
    b.clock.Advance(1000);
    touch.CheckIdle();
    EXPECT_TRUE(b.devices.lcdSleep);
    EXPECT_FALSE(b.devices.calls.empty());
}

TEST_P(TouchIdleTest, AnIdleTimeOfZeroNeverDarkensAndClearsTheDarkState)
{
    b.clock.now = GetParam();
    touch.SetHibernation(30);
    b.clock.Advance(31000);
    touch.CheckIdle();
    ASSERT_TRUE(touch.ScreenOff());
    // A time of zero clears the dark state at once, before any CheckIdle.
    touch.SetHibernation(0);
    EXPECT_FALSE(touch.ScreenOff());
    b.devices.calls.clear();
    // Even an hour later CheckIdle makes no device call.
    b.clock.Advance(3600000);
    touch.CheckIdle();
    EXPECT_TRUE(b.devices.calls.empty());
}

TEST_F(TouchTest, CalibratedTouchesArePostedInPixels)
{
    // A panel mounted skewed, its y axis reversed (as the simulated board's).
    auto raw = [](int x, int y) { return TouchPoint {180 + x * 74 / 10 + y * 3 / 10, 3900 - y * 112 / 10 + x * 15 / 100}; };
    // Three targets that do not lie on one line.
    const TouchPoint targets[3] = {{48, 32}, {431, 160}, {240, 159}};
    const TouchPoint touched[3] = {raw(48, 32), raw(431, 160), raw(240, 159)};
    // The asserted return of 1 marks the calibration as accepted.
    ASSERT_EQ(touch.SetCalibration(targets, touched, false), 1);
    // raw(400, 300) = (180 + 2960 + 90, 3900 − 3360 + 60) = (3230, 600).
    TouchPoint p = raw(400, 300);
    Feed(Press({{p.x, p.y}, {p.x, p.y}, {p.x, p.y}}));
    ASSERT_EQ(b.ui.events.size(), 2u);
    for (const PostedEvent& e : b.ui.events) {
        // Integer arithmetic on both sides: within a pixel.
        EXPECT_NEAR(static_cast<int>(e.p2), 400, 1);
        EXPECT_NEAR(static_cast<int>(e.p3), 300, 1);
    }
    b.ui.events.clear();

    // After the reset the raw reading is posted unchanged: down(3230,600) up(3230,600).
    touch.ResetCalibration(false);
    Feed(Press({{p.x, p.y}, {p.x, p.y}, {p.x, p.y}}));
    EXPECT_EQ(Posted(), "down(" + std::to_string(p.x) + "," + std::to_string(p.y) + ") up(" + std::to_string(p.x)
            + "," + std::to_string(p.y) + ")");
}

}  // namespace
