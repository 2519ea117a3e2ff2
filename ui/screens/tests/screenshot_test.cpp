// Screenshot references in all six languages: the boot background, the menu
// under the status bar, and each popup style over the menu. Compared
// exactly in RGB565 with tests/reference; after a deliberate change of the
// look, regenerate them with
//   RVX_UPDATE_REFERENCES=1 build/ui/screens/bbui_screens_test --gtest_filter='Screenshot*'
// and look at every picture before committing it.
#include "screens_fixture.h"
#include "screenshot_check.h"

#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_popup.h"

#include "hvbbsetup.h"
#include "rvx_app.h"

namespace {

const char* const kCodes[6] = {"kor", "eng", "rus", "chn", "esp", "jpn"};

class ScreenshotTest : public ScreensTest, public testing::WithParamInterface<int> {
protected:
    void Check(const std::string& name)
    {
        std::string failure = CheckScreenshot(name + "_" + kCodes[GetParam()]);
        EXPECT_TRUE(failure.empty()) << failure;
    }
    void ShowMenu(UIIndicator& bar, UIMenu& menu)
    {
        g_pBbAppInst->sdMounted = 1;
        g_pBbAppInst->gpsExist = 1;
        g_pBbAppInst->gpsFix = 1;
        g_pBbAppInst->dcVoltage = 127;
        bar.Show();
        menu.Show();
        Drain();
    }
};

TEST_P(ScreenshotTest, BootBackground)
{
    UseLanguage(GetParam());
    const UILanguage& language = UIBase::GetLanguage(GetParam());
    {
        RVXLock lock;
        GrDrawImageFromFile(RVXApp::GetWinId(), RVXApp::GetGcId(), 0, 0, 480, 320, language.bootImage, 0);
    }
    Check("boot");
}

TEST_P(ScreenshotTest, MenuUnderTheStatusBar)
{
    UseLanguage(GetParam());
    UIIndicator bar;
    UIMenu menu;
    ShowMenu(bar, menu);
    Check("menu");
}

TEST_P(ScreenshotTest, EachPopupStyle)
{
    UseLanguage(GetParam());
    UIIndicator bar;
    UIMenu menu;
    ShowMenu(bar, menu);
    const char* const texts[6] = {"FormatProcess", "NoCardMsg", "UpgradeProcess", "PlayModeNotDir", "FormatAsk",
        "DvrFormatMsg"};
    for (int style = 0; style <= 5; ++style) {
        UIPopup* popup =
            UISplash::Create<UIPopup>(nullptr, 57, 38, UIBase::GetThemeString(texts[style]), nullptr, style, 0);
        popup->Show();
        Drain();
        Check("popup" + std::to_string(style));
    }
    UISplash::Create<UIPopupMini>(nullptr, 86, 85, UIBase::GetThemeString("DvrEventMsg"), nullptr, 3000)->Show();
    Drain();
    Check("popup_mini");
    UISplash::Create<UIPopupReport>(nullptr, 57, 38, kFixedTime - 7200, 2, 5, kFixedTime, 5, 10000)->Show();
    Drain();
    Check("popup_report");
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenshotTest, testing::Range(0, 6),
    [](const testing::TestParamInfo<int>& info) { return std::string(kCodes[info.param]); });

}  // namespace
