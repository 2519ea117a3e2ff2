// Screenshot references of the maintenance screens in Korean (the
// default) and the two languages with the longest texts, Russian and
// Japanese: the format, calibration and upgrade notices under the status
// bar, the worker popups at their first loading picture, the full-screen
// calibration at its first cross, and the admin screen (English only).
// Renewed like the others (screenshot_test.cpp).
#include "screens_fixture.h"
#include "screenshot_check.h"

#include "ui_admin.h"
#include "ui_calibration.h"
#include "ui_indicator.h"
#include "ui_popup_format.h"
#include "ui_popup_upgrade.h"
#include "ui_setup_calibration.h"
#include "ui_setup_format.h"
#include "ui_setup_upgrade.h"

#include "hvbbsetup.h"

namespace {

struct Language {
    int code;
    const char* name;
};
void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }
const Language kLanguages[] = {{0, "kor"}, {2, "rus"}, {5, "jpn"}};

class MaintenanceScreenshotTest : public ScreensTest, public testing::WithParamInterface<Language> {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        UseLanguage(GetParam().code);
        g_pBbAppInst->sdMounted = 1;
        g_pBbAppInst->dcVoltage = 127;
    }
    void TearDown() override
    {
        fake::HoldWork(false);
        ScreensTest::TearDown();
    }
    void Check(const std::string& name)
    {
        Drain();
        std::string failure = CheckScreenshot(name + "_" + GetParam().name);
        EXPECT_TRUE(failure.empty()) << failure;
    }
};

TEST_P(MaintenanceScreenshotTest, NoticeScreensAndWorkerPopups)
{
    UIIndicator bar;
    bar.Show();
    {
        UISetupFormat format;
        format.Show();
        Check("setup_format");
        // The worker is held so the popup shows its first picture.
        fake::HoldWork(true);
        UIPopupFormat popup(nullptr, 57, 38);
        popup.Show();
        Check("popup_format");
        fake::HoldWork(false);
        popup.RunModal();
    }
    {
        UISetupUpgrade upgrade;
        upgrade.Show();
        Check("setup_upgrade");
        fake::HoldWork(true);
        UIPopupUpgrade popup(nullptr, 57, 38);
        popup.Show("NORVAX52_0201.bin");
        Check("popup_upgrade");
        fake::HoldWork(false);
        popup.RunModal();
    }
    UISetupCalibration calibration;
    calibration.Show();
    Check("setup_calibration");
}

TEST_P(MaintenanceScreenshotTest, CalibrationFirstCross)
{
    UICalibration calibration;
    calibration.Show();
    Check("calibration");
}

INSTANTIATE_TEST_SUITE_P(Languages, MaintenanceScreenshotTest, testing::ValuesIn(kLanguages),
    [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

// The admin screen has no translated texts: one reference.
class AdminScreenshotTest : public ScreensTest {};

TEST_F(AdminScreenshotTest, AdminScreen)
{
    UIAdmin::SetBuildLine("Build 2026-03-07 09:05:04 UTC");
    g_pBbAppInst->sdMounted = 1;
    g_pBbAppInst->dcVoltage = 127;
    g_pBbAppInst->mcuVersion = 23;
    g_pBbSetupInst->frontRotate = 1;
    g_pBbSetupInst->frontBitRate = 2;
    UIIndicator bar;
    bar.Show();
    UIAdmin admin;
    admin.Show();
    Drain();
    std::string failure = CheckScreenshot("admin_kor");
    EXPECT_TRUE(failure.empty()) << failure;
}

}  // namespace
