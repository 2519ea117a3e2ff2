// The admin screen: each button's action on the MCU, the board and the
// settings, the toggles and cycles and what Close saves, the recorder
// start and stop through the live view's recorder control, the background
// colours (18 taps come back to black), the test output with the
// backlight off, and the watch paused while the screen is open.
#include "screens_fixture.h"

#include "fake_recorder.h"

#include "ui_admin.h"
#include "ui_dvr.h"
#include "ui_setup_info.h"
#include "ui_splash.h"

#include "hvbbsetup.h"
#include "rvx_button.h"

#include <string>

namespace {

class AdminTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        g_pBbSetupInst->voltWakeUp = 0x17D;  // 38.1 V: only its low byte goes to the MCU
        g_pBbSetupInst->frontBitRate = 0;
        g_pBbSetupInst->repeatMode = 7;  // out of range: the cycle starts again at 0
        g_pBbSetupInst->frontRotate = 0;
        g_pBbSetupInst->frontMirror = 1;
        g_pBbSetupInst->rearRotate = 0;
        g_pBbSetupInst->rearMirror = 0;
        g_pBbSetupInst->parkingAutoEnter = 1;
        g_pBbAppInst->debugDisplay = 0;
    }
    RVXButton* Button(UIAdmin& admin, const char* name)
    {
        RVXButton* button = dynamic_cast<RVXButton*>(admin.FindChild(name));
        EXPECT_NE(button, nullptr) << name;
        return button;
    }
    void Press(UIAdmin& admin, const char* name)
    {
        RVXButton* button = Button(admin, name);
        if (!button)
            return;
        PostTap(button->x + button->width / 2, button->y + button->height / 2);
        Drain();
    }
    // A tap on the background, clear of every button.
    void TapBackground()
    {
        PostTap(300, 26 + 260);
        Drain();
    }
    // Device calls without the display's own.
    static std::string TakeWork()
    {
        std::string calls;
        for (const std::string& call : fake::State().calls)
            if (call.rfind("TouchSetHibernation", 0) != 0 && call.rfind("Lcd", 0) != 0 &&
                call.rfind("McuWdt", 0) != 0)
                calls += (calls.empty() ? "" : " ") + call;
        fake::Take();
        return calls;
    }
};

TEST_F(AdminTest, RunButtons)
{
    struct Case {
        const char* button;
        const char* calls;
    };
    const Case cases[] = {
        {"Reset", "McuCpuReset"},
        {"PowerDownVolt", "McuSetWakeupVoltage(125) McuPowerDown(2)"},
        {"PowerDownTemp", "McuSetWakeupTemperature(0) McuPowerDown(1)"},
        {"Reboot", "SystemReboot"},
        {"Halt", "SystemHalt"},
        {"FileLogCopy", "MaintCopyFileLog"},
    };
    UIAdmin admin;
    admin.Show();
    Drain();
    fake::Take();
    for (const Case& c : cases) {
        Press(admin, c.button);
        EXPECT_EQ(TakeWork(), c.calls) << c.button;
    }
    EXPECT_EQ(UISplash::GetGlobal(), nullptr) << "the copy notice is gone after the copy";
}

TEST_F(AdminTest, TogglesAndCyclesStayUntilClose)
{
    struct Case {
        const char* button;
        const char* labels[3];  // before, after one press, after two
        int (*field)();
        int values[2];          // after one press, after two
    };
    const Case cases[] = {
        {"testMode", {"Off", "On", "Off"}, [] { return static_cast<int>(g_pBbAppInst->debugDisplay); }, {1, 0}},
        {"videoQuality", {"0", "1", "2"}, [] { return static_cast<int>(g_pBbSetupInst->frontBitRate); }, {1, 2}},
        {"frontCameraRotate", {"Off", "On", "Off"}, [] { return static_cast<int>(g_pBbSetupInst->frontRotate); },
            {1, 0}},
        {"frontCameraFlip", {"On", "Off", "On"}, [] { return static_cast<int>(g_pBbSetupInst->frontMirror); }, {0, 1}},
        {"rearCameraRotate", {"Off", "On", "Off"}, [] { return static_cast<int>(g_pBbSetupInst->rearRotate); },
            {1, 0}},
        {"rearCameraFlip", {"Off", "On", "Off"}, [] { return static_cast<int>(g_pBbSetupInst->rearMirror); }, {1, 0}},
        {"repeatMode", {"7", "0", "1"}, [] { return static_cast<int>(g_pBbSetupInst->repeatMode); }, {0, 1}},
        {"pmAutoEnterEnable", {"On", "Off", "On"}, [] { return static_cast<int>(g_pBbSetupInst->parkingAutoEnter); },
            {0, 1}},
    };
    UIAdmin admin;
    admin.Show();
    Drain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_STREQ(Button(admin, c.button)->GetText(), c.labels[0]);
        for (int i = 0; i < 2; ++i) {
            Press(admin, c.button);
            EXPECT_STREQ(Button(admin, c.button)->GetText(), c.labels[i + 1]);
            EXPECT_EQ(c.field(), c.values[i]);
        }
    }
    // videoQuality once more: 2 -> 0.
    Press(admin, "videoQuality");
    EXPECT_EQ(g_pBbSetupInst->frontBitRate, 0);
    Press(admin, "frontCameraRotate");
    EXPECT_EQ(g_pBbSetupInst->frontRotate, 1);
    // Nothing is stored before Close; Close stores and goes back.
    std::string before = BoardFile("/mnt/userdata/setup.dat");
    UISetupInfo info;
    admin.SetReturnObj(&info);
    Press(admin, "Close");
    EXPECT_TRUE(info.IsVisible());
    EXPECT_FALSE(admin.IsVisible());
    EXPECT_NE(BoardFile("/mnt/userdata/setup.dat"), before);
    g_pBbSetupInst->frontRotate = 0;
    SetupLoad();
    EXPECT_EQ(g_pBbSetupInst->frontRotate, 1);
}

TEST_F(AdminTest, EighteenBackgroundTapsComeBackToBlack)
{
    UIAdmin admin;
    admin.Show();
    Drain();
    EXPECT_EQ(Pixel(300, 26 + 260), 0x0000);
    for (int tap = 1; tap <= UIAdmin::m_colorCnt; ++tap) {
        TapBackground();
        EXPECT_EQ(admin.GetColorIndex(), tap % UIAdmin::m_colorCnt) << tap;
    }
    EXPECT_EQ(Pixel(300, 26 + 260), 0x0000);
    // White is entry 15, navy entry 1: drawn as such.
    for (int tap = 0; tap < 15; ++tap)
        TapBackground();
    EXPECT_EQ(Pixel(300, 26 + 260), 0xFFFF);
    EXPECT_EQ(UIAdmin::GetColor(12) & 0xFFFFFF, 0x0000FFu) << "red in the window system's default order";
}

TEST_F(AdminTest, RecorderStartAndStop)
{
    FakeRecorder recorder;
    UIAdmin admin;
    admin.Show();
    Drain();
    EXPECT_STREQ(Button(admin, "Recording")->GetText(), "Stop");
    Press(admin, "Recording");
    EXPECT_EQ(recorder.calls, "CtrlDvr(0) ");
    EXPECT_STREQ(Button(admin, "Recording")->GetText(), "Start");
    EXPECT_EQ(admin.GetColorIndex(), UIAdmin::kColorKey);
    EXPECT_EQ(UIAdmin::GetColor(UIAdmin::kColorKey), UIDvr::VideoColourKey());
    // Over the running recorder's video the background keeps the key.
    TapBackground();
    EXPECT_EQ(admin.GetColorIndex(), UIAdmin::kColorKey);
    recorder.calls.clear();
    Press(admin, "Recording");
    EXPECT_EQ(recorder.calls, "CtrlDvr(1) CtrlDvr(2) ");
    EXPECT_STREQ(Button(admin, "Recording")->GetText(), "Stop");
    // Shown again while a recorder runs: labelled "Start".
    admin.Hide();
    recorder.pid = 77;
    admin.Show();
    Drain();
    EXPECT_STREQ(Button(admin, "Recording")->GetText(), "Start");
}

TEST_F(AdminTest, WithTheBacklightOffATouchDrivesTheTestLine)
{
    UIAdmin admin;
    admin.Show();
    Drain();
    fake::State().backlight = false;
    fake::Take();
    TapBackground();
    TapBackground();
    TapBackground();
    EXPECT_EQ(TakeWork(), "GpioRequest(19,GPB_03) GpioSetOutput(19,0) GpioSetOutput(19,1) GpioSetOutput(19,0)");
    EXPECT_EQ(admin.GetColorIndex(), 0);
}

TEST_F(AdminTest, WatchPausedWhileOpenAndCardEventsLeaveTheDisplay)
{
    UIAdmin admin;
    admin.Show();
    Drain();
    EXPECT_EQ(TakeWork(), "WatchLock");
    EXPECT_EQ(fake::State().hibernation, 0);
    admin.OnSdRemove();
    admin.OnSdInsert();
    EXPECT_EQ(g_pBbAppInst->lcdSleep, 0) << "restored";
    std::string calls = fake::Take();
    EXPECT_EQ(calls.find("LcdExitSleep"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("TouchSetHibernation"), std::string::npos) << calls;
    admin.Hide();
    EXPECT_EQ(TakeWork(), "WatchUnlock");
    EXPECT_EQ(fake::State().hibernation, 60);
}

}  // namespace
