// Screenshot references of the settings screens in Korean, Russian and
// Japanese (the default and the two languages with the longest texts),
// each under the status bar with the stored settings of the fixture and
// some edited values. Renew them as screenshot_test.cpp tells.
#include "screens_fixture.h"
#include "screenshot_check.h"

#include "ui_audio.h"
#include "ui_gsensor.h"
#include "ui_indicator.h"
#include "ui_safeguard_mode.h"
#include "ui_safeguard_temp.h"
#include "ui_safeguard_volt.h"
#include "ui_setup.h"
#include "ui_setup_alarm.h"
#include "ui_setup_info.h"
#include "ui_setup_language.h"
#include "ui_setup_lcd.h"
#include "ui_setup_parking.h"
#include "ui_setup_time.h"
#include "ui_setup_volt_calib.h"

#include "hvbbsetup.h"
#include "rvx_list.h"

#include <functional>

namespace {

struct Language {
    int code;
    const char* name;
};
// The language codes are paired with the names used in the reference file names; the test
// parameter 0..2 indexes this table.
const Language kLanguages[3] = {{0, "kor"}, {2, "rus"}, {5, "jpn"}};

// The time setup screen reads this fixed clock, so the date and time it shows match the reference.
time_t FixedClock() { return kFixedTime; }

class SettingsScreenshotTest : public ScreensTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        // This clock is set back to nullptr in TearDown, so other tests get the screen's own
        // clock.
        UISetupTime::SetClock(FixedClock);
        UseLanguage(kLanguages[GetParam()].code);
        // The card and the voltage are fixed so that the status bar draws the same state in every
        // shot.
        g_pBbAppInst->sdMounted = 1;
        g_pBbAppInst->dcVoltage = 127;
        // The bar is made on the heap so that TearDown can destroy it before the base fixture
        // ends.
        m_bar = std::make_unique<UIIndicator>();
        m_bar->Show();
    }
    void TearDown() override
    {
        // The bar is released first, while the store and toolkit that ScreensTest::TearDown takes
        // down still exist.
        m_bar.reset();
        UISetupTime::SetClock(nullptr);
        ScreensTest::TearDown();
    }
    // Shows the screen, lets `edit` change it, and compares.
    void Check(RVXObj& screen, const std::string& name, const std::function<void()>& edit = nullptr)
    {
        screen.Show();
        Drain();
        // The edit runs after the first Drain, so it acts on a screen that is already drawn; the
        // second Drain draws its changes.
        if (edit) {
            edit();
            Drain();
        }
        std::string failure = CheckScreenshot(name + "_" + kLanguages[GetParam()].name);
        EXPECT_TRUE(failure.empty()) << failure;
        // Hiding and draining leaves only the bar for the next screen drawn by the same test.
        screen.Hide();
        Drain();
    }
    std::unique_ptr<UIIndicator> m_bar;
};

TEST_P(SettingsScreenshotTest, SafeguardScreens)
{
    UISafeGuardMode mode;
    UISafeGuardTemp temp;
    UISafeGuardVolt volt;
    Check(mode, "safeguard");
    Check(temp, "safeguard_temp");
    // With the voltage guard off, the screen is shot in its off look.
    g_pBbSetupInst->voltGuard = 0;
    Check(volt, "safeguard_volt_off");
}

TEST_P(SettingsScreenshotTest, AudioAndGsensor)
{
    UIAudio audio;
    UIGsensor gsensor;
    // The edit calls the mic-off handler directly, with no sender.
    Check(audio, "audio", [&] { audio.OnMicVolumeOff(nullptr); });
    // The sensitivities are set before Check shows the screen, so it draws these values.
    g_pBbSetupInst->drivingSensitivity = 7;
    g_pBbSetupInst->parkingSensitivity = 3;
    g_pBbSetupInst->motionSensitivity = 2;
    Check(gsensor, "gsensor");
}

TEST_P(SettingsScreenshotTest, SetupListBothPages)
{
    UISetup setup;
    Check(setup, "setup");
    // The same screen is shot a second time after paging down once.
    Check(setup, "setup_page2", [&] { setup.GetList()->PageDown(1); });
}

TEST_P(SettingsScreenshotTest, SetupSubScreens)
{
    UISetupParking parking;
    UISetupLCD lcd;
    UISetupAlarm alarm;
    UISetupTime time;
    UISetupLanguage language;
    UISetupVoltCalib voltCalib;
    UISetupInfo info;
    g_pBbSetupInst->parkingTime = 15;
    // Parking time 15 is stored before the screen opens; the edit then picks impacts only.
    Check(parking, "setup_parking", [&] { parking.OnImpactOnly(nullptr); });
    g_pBbSetupInst->lcdOffTime = 180;
    Check(lcd, "setup_lcd");
    g_pBbSetupInst->formatReminder = 0;
    Check(alarm, "setup_alarm_off");
    Check(time, "setup_time");
    Check(language, "setup_language");
    g_pBbSetupInst->voltCalibration = 0;
    // Starting from a stored offset of 0, the edit presses down three times before the shot.
    Check(voltCalib, "setup_volt_calib", [&] {
        for (int i = 0; i < 3; ++i)
            voltCalib.OnDown(nullptr);
    });
    Check(info, "setup_info");
}

// Each instance is named after its language, so the test names match the reference names.
INSTANTIATE_TEST_SUITE_P(Languages, SettingsScreenshotTest, testing::Range(0, 3),
    [](const testing::TestParamInfo<int>& info) { return std::string(kLanguages[info.param].name); });

}  // namespace
