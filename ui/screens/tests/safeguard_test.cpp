// The temperature and car-battery safeguard screens: loading stored values
// into their tables and bounds, the steps and their ends, the 12 V / 24 V
// switch, arrows that do nothing while the safeguard is off, and save and
// discard.
#include "settings_fixture.h"

#include "ui_safeguard_mode.h"
#include "ui_safeguard_temp.h"
#include "ui_safeguard_volt.h"

#include "hvbbsetup.h"

namespace {

class SafeguardTest : public SettingsTest {
protected:
    // The arrows of both screens, relative to the screen.
    static constexpr int kDownX = 204, kUpX = 383, kWakeUpY = 177, kCutOffY = 232;
};

TEST_F(SafeguardTest, StoredTemperaturesLoadAsTheNextTableEntry)
{
    struct Case {
        int storedWakeUp, storedCutOff;
        int wakeUp, cutOff;
    };
    const Case cases[] = {
        {40, 73, 40, 75},    // between two entries: the one above
        {41, 120, 45, 100},  // above the table: its last entry
        {61, -5, 60, 70},    // a winter value below the table: its first
        {20, 100, 20, 100},  // the ends themselves
    };
    UISafeGuardTemp temp;
    for (const Case& c : cases) {
        g_pBbSetupInst->tempWakeUp = c.storedWakeUp;
        g_pBbSetupInst->tempCutOff = c.storedCutOff;
        temp.Show();
        Drain();
        EXPECT_EQ(temp.GetWakeUp(), c.wakeUp) << c.storedWakeUp;
        EXPECT_EQ(temp.GetCutOff(), c.cutOff) << c.storedCutOff;
        temp.Hide();
    }
}

TEST_F(SafeguardTest, TemperatureStepsStopAtTheTableEnds)
{
    UISafeGuardTemp temp;
    g_pBbSetupInst->tempGuard = 1;
    g_pBbSetupInst->tempWakeUp = 55;
    g_pBbSetupInst->tempCutOff = 75;
    temp.Show();
    Drain();
    for (int i = 0; i < 3; ++i) {
        TapBox(temp, kUpX, kWakeUpY);
        TapBox(temp, kDownX, kCutOffY);
    }
    EXPECT_EQ(temp.GetWakeUp(), 60);
    EXPECT_EQ(temp.GetCutOff(), 70);
}

// Off, every arrow has only its pressed look and no handler; on again, they step.
TEST_F(SafeguardTest, ArrowsDoNothingWhileTheSafeguardIsOff)
{
    UISafeGuardTemp temp;
    UISafeGuardVolt volt;
    g_pBbSetupInst->tempGuard = 0;
    g_pBbSetupInst->tempWakeUp = 40;
    g_pBbSetupInst->tempCutOff = 85;
    g_pBbSetupInst->voltGuard = 1;
    g_pBbSetupInst->batterySystem = 0;
    g_pBbSetupInst->voltWakeUp = 125;
    g_pBbSetupInst->voltCutOff = 120;

    temp.Show();
    Drain();
    EXPECT_FALSE(temp.IsOn());
    TapBox(temp, kUpX, kWakeUpY);
    TapBox(temp, kUpX, kCutOffY);
    EXPECT_EQ(temp.GetWakeUp(), 40);
    EXPECT_EQ(temp.GetCutOff(), 85);
    TapBox(temp, 204, 67, 107);  // "SafeGuardOn"
    EXPECT_TRUE(temp.IsOn());
    TapBox(temp, kUpX, kWakeUpY);
    EXPECT_EQ(temp.GetWakeUp(), 45);
    temp.Hide();

    volt.Show();
    Drain();
    TapBox(volt, 325, 67, 107);  // "SafeGuardOff"
    EXPECT_FALSE(volt.IsOn());
    TapBox(volt, kUpX, kWakeUpY);
    TapBox(volt, kDownX, kCutOffY);
    TapBox(volt, 325, 122, 107);  // "24V"
    EXPECT_EQ(volt.GetSystem(), 0);
    EXPECT_EQ(volt.GetWakeUp(), 125);
    EXPECT_EQ(volt.GetCutOff(), 120);
}

TEST_F(SafeguardTest, VoltageStepsKeepTheBoundsAndCutOffBelowWakeUp)
{
    enum Action { WAKE_DOWN, WAKE_UP, CUT_DOWN, CUT_UP };
    struct Case {
        int system, wakeUp, cutOff;
        Action action;
        int wakeUpAfter, cutOffAfter;
    };
    const Case cases[] = {
        {0, 120, 119, WAKE_DOWN, 120, 119},  // 12.0 V is the lowest wake-up
        {0, 125, 120, WAKE_DOWN, 124, 120},
        {0, 125, 124, WAKE_DOWN, 125, 124},  // would meet the cut-off: stays above it
        {0, 130, 120, WAKE_UP, 130, 120},    // 13.0 V is the highest
        {0, 129, 120, WAKE_UP, 130, 120},
        {0, 125, 120, CUT_UP, 125, 121},
        {0, 125, 124, CUT_UP, 125, 124},     // would reach the wake-up: stays below it
        {0, 130, 128, CUT_UP, 130, 128},     // 12.8 V is the highest cut-off
        {0, 125, 118, CUT_DOWN, 125, 118},   // 11.8 V the lowest
        {1, 250, 240, WAKE_UP, 250, 240},    // 24 V bounds
        {1, 240, 238, WAKE_DOWN, 240, 238},
        {1, 245, 238, CUT_DOWN, 245, 238},
        {1, 250, 248, CUT_UP, 250, 248},
        {1, 245, 243, CUT_UP, 245, 244},
    };
    UISafeGuardVolt volt;
    for (const Case& c : cases) {
        g_pBbSetupInst->voltGuard = 1;
        g_pBbSetupInst->batterySystem = c.system;
        g_pBbSetupInst->voltWakeUp = c.wakeUp;
        g_pBbSetupInst->voltCutOff = c.cutOff;
        volt.Show();
        Drain();
        switch (c.action) {
        case WAKE_DOWN: TapBox(volt, kDownX, kWakeUpY); break;
        case WAKE_UP: TapBox(volt, kUpX, kWakeUpY); break;
        case CUT_DOWN: TapBox(volt, kDownX, kCutOffY); break;
        case CUT_UP: TapBox(volt, kUpX, kCutOffY); break;
        }
        EXPECT_EQ(volt.GetWakeUp(), c.wakeUpAfter) << c.system << " " << c.wakeUp << "/" << c.cutOff << " " << c.action;
        EXPECT_EQ(volt.GetCutOff(), c.cutOffAfter) << c.system << " " << c.wakeUp << "/" << c.cutOff << " " << c.action;
        volt.Hide();
    }
}

TEST_F(SafeguardTest, TheSystemSwitchMovesBothVoltagesAndTheBounds)
{
    UISafeGuardVolt volt;
    g_pBbSetupInst->voltGuard = 1;
    g_pBbSetupInst->batterySystem = 0;
    g_pBbSetupInst->voltWakeUp = 125;
    g_pBbSetupInst->voltCutOff = 120;
    volt.Show();
    Drain();
    TapBox(volt, 325, 122, 107);  // "24V"
    EXPECT_EQ(volt.GetSystem(), 1);
    EXPECT_EQ(volt.GetWakeUp(), 245);
    EXPECT_EQ(volt.GetCutOff(), 240);
    TapBox(volt, 325, 122, 107);  // again: already 24 V
    EXPECT_EQ(volt.GetWakeUp(), 245);
    for (int i = 0; i < 8; ++i)
        TapBox(volt, kUpX, kWakeUpY);
    EXPECT_EQ(volt.GetWakeUp(), 250) << "the 24 V maximum";
    TapBox(volt, 204, 122, 107);  // "12V"
    EXPECT_EQ(volt.GetSystem(), 0);
    EXPECT_EQ(volt.GetWakeUp(), 130);
    EXPECT_EQ(volt.GetCutOff(), 120);
}

// A stored pair outside the system's bounds is brought inside them.
TEST_F(SafeguardTest, StoredVoltagesOutsideTheBoundsLoadInsideThem)
{
    struct Case {
        int system, wakeUp, cutOff;
        int wakeUpShown, cutOffShown;
    };
    const Case cases[] = {
        {0, 245, 240, 130, 128},
        {1, 123, 118, 240, 238},
        {0, 121, 125, 121, 120},  // cut-off above wake-up
        {7, 123, 118, 123, 118},  // an unknown system is 12 V
    };
    UISafeGuardVolt volt;
    for (const Case& c : cases) {
        g_pBbSetupInst->batterySystem = c.system;
        g_pBbSetupInst->voltWakeUp = c.wakeUp;
        g_pBbSetupInst->voltCutOff = c.cutOff;
        volt.Show();
        Drain();
        EXPECT_EQ(volt.GetWakeUp(), c.wakeUpShown) << c.system << " " << c.wakeUp;
        EXPECT_EQ(volt.GetCutOff(), c.cutOffShown) << c.system << " " << c.cutOff;
        volt.Hide();
    }
}

TEST_F(SafeguardTest, SaveStoresAtOnceAndDiscardLeavesTheStoredValues)
{
    UISafeGuardMode mode;
    UISafeGuardTemp temp;
    UISafeGuardVolt volt;
    temp.SetSafeGuardModeObj(&mode);
    volt.SetSafeGuardModeObj(&mode);
    g_pBbSetupInst->tempGuard = 1;
    g_pBbSetupInst->tempWakeUp = 40;
    g_pBbSetupInst->tempCutOff = 73;
    g_pBbSetupInst->voltGuard = 1;
    g_pBbSetupInst->batterySystem = 0;
    g_pBbSetupInst->voltWakeUp = 125;
    g_pBbSetupInst->voltCutOff = 120;
    ASSERT_EQ(SetupSave(), 0);

    // Discard: the edits are gone, the stored values stay.
    temp.Show();
    Drain();
    TapBox(temp, kUpX, kCutOffY);
    TapBox(temp, 325, 67, 107);  // off
    TapBox(temp, 0, 0, 93, 55);  // back
    EXPECT_TRUE(mode.IsVisible());
    EXPECT_EQ(g_pBbSetupInst->tempCutOff, 73);
    EXPECT_EQ(g_pBbSetupInst->tempGuard, 1);
    mode.Hide();

    // Save: the loaded 73 is stored as 75, then 80 after one step.
    temp.Show();
    Drain();
    TapBox(temp, kUpX, kCutOffY);
    TapBox(temp, 325, 67, 107);  // off
    TapBox(temp, 387, 0, 93, 55);  // save
    EXPECT_TRUE(mode.IsVisible());
    mode.Hide();
    volt.Show();
    Drain();
    TapBox(volt, 325, 122, 107);  // 24 V
    TapBox(volt, kDownX, kCutOffY);
    TapBox(volt, 387, 0, 93, 55);  // save
    EXPECT_TRUE(mode.IsVisible());

    BbSetupRecord stored = Stored();
    EXPECT_EQ(stored.tempGuard, 0);
    EXPECT_EQ(stored.tempWakeUp, 40);
    EXPECT_EQ(stored.tempCutOff, 80);
    EXPECT_EQ(stored.batterySystem, 1);
    EXPECT_EQ(stored.voltWakeUp, 245);
    EXPECT_EQ(stored.voltCutOff, 239);
    PowerCycle();
    EXPECT_EQ(g_pBbSetupInst->tempCutOff, 80);
    EXPECT_EQ(g_pBbSetupInst->voltCutOff, 239);
}

}  // namespace
