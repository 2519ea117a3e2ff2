// The status bar: date format per language, the voltage text, opaque and
// transparent drawing of every icon state, the one-second refresh and the
// redraw only on a change of transparency.
#include "screens_fixture.h"

#include "ui_indicator.h"

#include "hvbbsetup.h"
#include "screenshot_check.h"

#include <functional>
#include <set>

namespace {

// Milliseconds reported by TestClock; the tests advance it by hand to drive the bar's timer.
std::uint64_t g_now = 0;
std::uint64_t TestClock() { return g_now; }

class IndicatorTest : public ScreensTest {
protected:
    void TearDown() override
    {
        ScreensTest::TearDown();
        // Cleared after the base teardown, so the next test starts without this clock.
        GsSetClock(nullptr);
    }
    // The bar's 480 x 26 pixels.
    std::vector<std::uint16_t> Bar() const
    {
        // Row by row, 480 × 26 = 12480 values.
        std::vector<std::uint16_t> bar;
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 480; ++x)
                bar.push_back(Pixel(x, y));
        return bar;
    }
    // The pixels of one icon place.
    std::vector<std::uint16_t> PlacePixels(const char* name) const
    {
        // Row by row, so two states compare equal only when every pixel of the place matches.
        RVXRect r = UIBase::GetThemeRect(name);
        std::vector<std::uint16_t> out;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                out.push_back(Pixel(x, y));
        return out;
    }
};

TEST_F(IndicatorTest, DateFormatFollowsTheLanguage)
{
    struct Case {
        int language;
        const char* text;
    };
    // Languages 1, 2 and 4 give day/month/year; every other one, including the out-of-range 7 and
    // -3, gives year/month/day.
    const Case cases[] = {
        {0, "2026/03/07 09:05:04"}, {1, "07/03/2026 09:05:04"}, {2, "07/03/2026 09:05:04"},
        {3, "2026/03/07 09:05:04"}, {4, "07/03/2026 09:05:04"}, {5, "2026/03/07 09:05:04"},
        {7, "2026/03/07 09:05:04"}, {-3, "2026/03/07 09:05:04"},
    };
    for (const Case& c : cases) {
        char text[40];
        UIIndicator::FormatDate(c.language, kFixedTime, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.language;
    }
}

TEST_F(IndicatorTest, VoltageText)
{
    struct Case {
        int tenths;
        const char* text;
    };
    // Tenths of a volt: 126 gives "12.6V" and 5 gives "0.5V"; any negative value gives "--.-V".
    const Case cases[] = {{126, "12.6V"}, {240, "24.0V"}, {5, "0.5V"}, {0, "0.0V"}, {-1, "--.-V"}, {-123, "--.-V"}};
    for (const Case& c : cases) {
        char text[16];
        UIIndicator::FormatVoltage(c.tenths, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.tenths;
    }
}

// Every icon place shows a different picture in each of its states, opaque
// and transparent, and nothing where the state has no picture.
TEST_F(IndicatorTest, EveryIconStateDrawsItsOwnPicture)
{
    UIIndicator bar;
    bar.Show();
    Drain();
    struct Place {
        const char* name;
        std::function<void(int)> set;
        int states;
        bool firstIsEmpty;  // state 0 draws nothing over the background
    };
    const Place places[] = {
        {"IndPm", [](int s) { g_pBbAppInst->dvrMode = s ? 2 : 1; }, 2, true},
        {"IndGps", [](int s) { g_pBbAppInst->gpsExist = 1; g_pBbAppInst->gpsFix = s; }, 2, true},
        {"IndRc", [](int s) { g_pBbAppInst->rearCamera = s; }, 2, true},
        {"IndSd", [](int s) { g_pBbAppInst->sdMounted = s; }, 2, false},
        {"IndMic", [](int s) { g_pBbSetupInst->voiceRecording = s; }, 2, false},
        {"IndSpk", [](int s) { g_pBbSetupInst->speakerVolume = s; }, 6, false},
    };
    // The seen set is rebuilt for each place in each mode, so a state may look the same opaque and
    // transparent.
    for (bool trans : {false, true}) {
        bar.SetTrans(trans);
        for (const Place& place : places) {
            // insert fails on a repeated picture, so each state must differ from every earlier
            // state of that place.
            std::set<std::vector<std::uint16_t>> seen;
            for (int s = 0; s < place.states; ++s) {
                place.set(s);
                bar.Redraw(false);
                std::vector<std::uint16_t> pixels = PlacePixels(place.name);
                EXPECT_TRUE(seen.insert(pixels).second) << place.name << " state " << s << " trans " << trans;
                if (s == 0 && place.firstIsEmpty) {
                    // Only the bar's background: uniform in each row.
                    RVXRect r = UIBase::GetThemeRect(place.name);
                    for (int y = r.y; y < r.y + r.height; ++y)
                        EXPECT_EQ(Pixel(r.x, y), Pixel(r.x + r.width - 1, y)) << place.name;
                }
            }
            // GPS without a receiver shows nothing even with a fix.
            if (std::string(place.name) == "IndGps") {
                // The comma operator sets state 0 and redraws before the pixels are taken as the
                // "nothing shown" picture.
                std::vector<std::uint16_t> none = (place.set(0), bar.Redraw(false), PlacePixels(place.name));
                g_pBbAppInst->gpsExist = 0;
                g_pBbAppInst->gpsFix = 1;
                bar.Redraw(false);
                EXPECT_EQ(PlacePixels(place.name), none);
            }
        }
    }
}

TEST_F(IndicatorTest, TransparentBarIsTheVideoKeyAroundItsContent)
{
    UIIndicator bar;
    bar.Show();
    bar.SetTrans(true);
    Drain();
    // RGB565 of the colour key (240, 156, 200).
    const std::uint16_t key = static_cast<std::uint16_t>((240 >> 3) << 11 | (156 >> 2) << 5 | (200 >> 3));
    // Two points clear of icons and text.
    EXPECT_EQ(Pixel(5, 2), key);
    EXPECT_EQ(Pixel(200, 24), key);
    bar.SetTrans(false);
    // Switching back redraws at once, without Drain.
    EXPECT_NE(Pixel(5, 2), key);
}

TEST_F(IndicatorTest, TransparencyRedrawsOnlyOnAChange)
{
    UIIndicator bar;
    bar.Show();
    Drain();
    // Baseline taken after the first showing has drawn.
    unsigned drawn = bar.GetDrawCount();
    bar.SetTrans(true);
    bar.SetTrans(true);
    // Only the first SetTrans(true) draws; the repeat changes nothing.
    EXPECT_EQ(bar.GetDrawCount(), drawn + 1);
    EXPECT_TRUE(bar.GetTrans());
    bar.SetTrans(false);
    bar.SetTrans(false);
    EXPECT_EQ(bar.GetDrawCount(), drawn + 2);
}

TEST_F(IndicatorTest, RefreshedEverySecondUntilStopped)
{
    // This is 2^32 − 1024: the first +1000 gives 4294967272, still below 2^32, and the second
    // gives 4294968272, past it.
    g_now = 0xFFFFFC00ull;  // the refresh crosses 2^32 ms
    GsSetClock(TestClock);
    UIIndicator bar;
    bar.Show();
    Drain();
    unsigned drawn = bar.GetDrawCount();
    for (int second = 1; second <= 3; ++second) {
        g_now += 1000;
        Drain();
        // Exactly one redraw per elapsed second.
        EXPECT_EQ(bar.GetDrawCount(), drawn + second);
    }
    bar.Stop();
    // Five seconds after Stop bring no draws.
    g_now += 5000;
    Drain();
    EXPECT_EQ(bar.GetDrawCount(), drawn + 3);
    // Showing it again restarts the refresh.
    bar.Show();
    Drain();
    drawn = bar.GetDrawCount();
    g_now += 1000;
    Drain();
    EXPECT_EQ(bar.GetDrawCount(), drawn + 1);
}

TEST_F(IndicatorTest, ASecondBarEndsTheProgram)
{
    UIIndicator bar;
    // EXPECT_EXIT builds the second bar in a child process; while bar exists, the child must exit
    // with code 1 and print that message.
    EXPECT_EXIT(UIIndicator second, testing::ExitedWithCode(1), "UIIndicator Object already exists!");
}

// The whole bar in its two looks with every icon shown, and in debug mode.
TEST_F(IndicatorTest, Screenshots)
{
    UIIndicator bar;
    // Every icon is set to a state that shows a picture.
    g_pBbAppInst->dvrMode = 2;
    g_pBbAppInst->gpsExist = 1;
    g_pBbAppInst->gpsFix = 1;
    g_pBbAppInst->rearCamera = 1;
    g_pBbAppInst->sdMounted = 1;
    g_pBbAppInst->dcVoltage = 126;
    g_pBbSetupInst->voiceRecording = 1;
    g_pBbSetupInst->speakerVolume = 4;
    bar.Show();
    Drain();
    std::string failure = CheckScreenshot("indicator_opaque");
    EXPECT_TRUE(failure.empty()) << failure;
    bar.SetTrans(true);
    failure = CheckScreenshot("indicator_transparent");
    EXPECT_TRUE(failure.empty()) << failure;
    bar.SetTrans(false);
    g_pBbAppInst->debugDisplay = 1;
    g_pBbAppInst->batteryVoltage = 41;
    g_pBbAppInst->charging = 1;
    g_pBbAppInst->temperature = 85;
    g_pBbSetupInst->tempCutOff = 80;
    // Language 4 uses the day/month/year date from the table above.
    g_pBbSetupInst->language = 4;
    g_pBbAppInst->sdMounted = 0;
    g_pBbSetupInst->voiceRecording = 0;
    g_pBbSetupInst->speakerVolume = 0;
    bar.Redraw(false);
    failure = CheckScreenshot("indicator_debug");
    EXPECT_TRUE(failure.empty()) << failure;
}

}  // namespace
