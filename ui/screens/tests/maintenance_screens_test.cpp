// The card format, upgrade and touch calibration screens: each answer to
// their questions and each result of the work leads where it should (the
// device restarts after a format whatever its result and after an
// installed upgrade; a refused upgrade returns to the list with the watch
// running again), the worker popups animate and hand their result over,
// and the calibration asks with the new points, saves them only on OK and
// goes back to the stored calibration (or raw units) on Cancel.
#include "screens_fixture.h"

#include "fake_recorder.h"

#include "ui_calibration.h"
#include "ui_popup.h"
#include "ui_popup_format.h"
#include "ui_popup_upgrade.h"
#include "ui_setup.h"
#include "ui_setup_calibration.h"
#include "ui_setup_format.h"
#include "ui_setup_upgrade.h"

#include "hvbbsetup.h"
#include "rvx_button.h"

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

// The injected clock: the steady clock moved by `g_now`, which the tests
// and the stand-in user push forward.
std::atomic<std::uint64_t> g_now {0};
std::uint64_t TestClock()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return g_now.load() + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Stands in for the user: a timer of its own looks at the popup shown,
// notes the name of its text, and taps the button the script gives for it
// (none: it waits); a worker popup seen lets the held work go on. Each tick moves the injected clock one second on, so
// popups that close by themselves do so without the test waiting.
class User : public RVXObj {
public:
    explicit User(std::map<std::string, int> script)
        : RVXObj(nullptr, RVXRect(0, 0, 1, 1), 0), m_script(std::move(script))
    {
        m_timer = SetTimer(50, true);
    }
    bool OnTimer(unsigned id) override
    {
        if (id != m_timer)
            return false;
        g_now += 1000;
        Look();
        m_timer = SetTimer(50, true);
        return true;
    }
    std::string seen;

private:
    static std::string NameOf(const char* text)
    {
        for (const char* name : {"NoCardMsg", "FormatAsk", "FormatProcess", "FormatDone", "FormatFail",
                 "UpgradeError", "UpgradeAsk", "UpgradeProcess", "UpgradeDone", "UpgradeFail", "CalibrationAsk"}) {
            const char* theme = UIBase::GetThemeString(name);
            if (theme && text && std::string(theme) == text)
                return name;
        }
        return text ? text : "";
    }
    void Look()
    {
        UIPopup* popup = dynamic_cast<UIPopup*>(UISplash::GetGlobal());
        if (!popup || !popup->IsVisible())
            return;
        std::string name = NameOf(popup->GetText());
        if (popup == m_last && name == m_lastName)
            return;
        m_last = popup;
        m_lastName = name;
        seen += (seen.empty() ? "" : " ") + name;
        // The work was held until its popup was seen.
        if (name == "FormatProcess" || name == "UpgradeProcess")
            fake::HoldWork(false);
        auto answer = m_script.find(name);
        if (answer == m_script.end())
            return;
        RVXButton* button = popup->GetButton(answer->second);
        if (button)
            ScreensTest::PostTap(button->x + button->width / 2, button->y + button->height / 2);
    }

    std::map<std::string, int> m_script;
    unsigned m_timer = 0;
    UIPopup* m_last = nullptr;
    std::string m_lastName;
};

class MaintenanceTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        // Just below 2^32 ms: the waits cross it.
        auto since = std::chrono::steady_clock::now().time_since_epoch();
        g_now = 4294960000ull - static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
        GsSetClock(TestClock);
    }
    void TearDown() override
    {
        fake::HoldWork(false);
        ScreensTest::TearDown();
        GsSetClock(nullptr);
    }
    // Taps the agree button of a notice screen and returns when its work
    // is over (the popups answered by `user`).
    void Agree(UIBase& screen)
    {
        RVXButton* agree = dynamic_cast<RVXButton*>(screen.FindChild("ButtonAgree"));
        ASSERT_NE(agree, nullptr);
        agree->OnTouchDown(agree->x + 10, agree->y + 10);
        agree->OnTouchUp(agree->x + 10, agree->y + 10);
    }
};

constexpr int kOk = 0, kCancel = 1;

// The device calls so far without the display's own (hibernation, LCD,
// watchdog), joined by spaces, and forgotten.
std::string TakeWork()
{
    std::string calls;
    for (const std::string& call : fake::State().calls)
        if (call.rfind("TouchSetHibernation", 0) != 0 && call.rfind("Lcd", 0) != 0 && call.rfind("McuWdt", 0) != 0)
            calls += (calls.empty() ? "" : " ") + call;
    fake::Take();
    return calls;
}

TEST_F(MaintenanceTest, CardFormatAnswersAndResults)
{
    struct Case {
        const char* what;
        bool card;
        int answer;
        int result;
        const char* popups;
        const char* calls;
        bool backInList;
    };
    const Case cases[] = {
        {"no card", false, kOk, MAINT_OK, "NoCardMsg", "", true},
        {"cancelled", true, kCancel, MAINT_OK, "FormatAsk", "", true},
        {"formatted", true, kOk, MAINT_OK, "FormatAsk FormatProcess FormatDone",
            "WatchLock MaintFormatCard TouchLock McuCpuReset SystemReboot SystemExit(0)", false},
        {"failed", true, kOk, MAINT_FAILED, "FormatAsk FormatProcess FormatFail",
            "WatchLock MaintFormatCard McuCpuReset SystemReboot SystemExit(0)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UISetup list;
        UISetupFormat format;
        format.SetSetupSystemObj(&list);
        SetCard(c.card);
        fake::State().formatResult = c.result;
        format.Show();
        Drain();
        User user({{"NoCardMsg", kOk}, {"FormatAsk", c.answer}, {"FormatFail", kOk}});
        fake::HoldWork(true);
        fake::Take();
        Agree(format);
        fake::HoldWork(false);
        EXPECT_EQ(user.seen, c.popups);
        EXPECT_EQ(TakeWork(), c.calls);
        EXPECT_EQ(list.IsVisible(), c.backInList);
        UISplash::DestroyGlobal();
    }
}

TEST_F(MaintenanceTest, UpgradeAnswersAndResults)
{
    struct Case {
        const char* what;
        bool card;
        const char* package;
        int answer;
        int result;
        const char* popups;
        const char* calls;
        bool backInList;
    };
    const Case cases[] = {
        {"no card", false, "NORVAX52_B.BIN", kOk, MAINT_OK, "NoCardMsg", "", true},
        {"no package", true, "", kOk, MAINT_OK, "UpgradeError", "MaintFindUpgradePackage(/mnt/mmc)", true},
        {"cancelled", true, "NORVAX52_B.BIN", kCancel, MAINT_OK, "UpgradeAsk", "MaintFindUpgradePackage(/mnt/mmc)",
            true},
        {"installed", true, "NORVAX52_B.BIN", kOk, MAINT_OK, "UpgradeAsk UpgradeProcess UpgradeDone",
            "MaintFindUpgradePackage(/mnt/mmc) WatchLock MaintUpgrade(NORVAX52_B.BIN) TouchLock McuCpuReset "
            "SystemReboot SystemExit(0)",
            false},
        // Refused (unsigned, damaged, foreign) or failed: the watch runs
        // again and the list is back; nothing restarts.
        {"refused", true, "NORVAX52_B.BIN", kOk, MAINT_FAILED, "UpgradeAsk UpgradeProcess UpgradeFail",
            "MaintFindUpgradePackage(/mnt/mmc) WatchLock MaintUpgrade(NORVAX52_B.BIN) WatchUnlock", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UISetup list;
        UISetupUpgrade upgrade;
        upgrade.SetSetupSystemObj(&list);
        SetCard(c.card);
        fake::State().upgradePackage = c.package;
        fake::State().upgradeResult = c.result;
        upgrade.Show();
        Drain();
        User user({{"NoCardMsg", kOk}, {"UpgradeError", kOk}, {"UpgradeAsk", c.answer}, {"UpgradeFail", kOk}});
        fake::HoldWork(true);
        fake::Take();
        Agree(upgrade);
        fake::HoldWork(false);
        EXPECT_EQ(user.seen, c.popups);
        EXPECT_EQ(TakeWork(), c.calls);
        EXPECT_EQ(list.IsVisible(), c.backInList);
        EXPECT_EQ(g_pBbAppInst->sdMounted, c.card ? 1 : 0);
        UISplash::DestroyGlobal();
    }
}

// A recorder that still runs ends before the card is formatted.
TEST_F(MaintenanceTest, CardFormatEndsTheRecorderFirst)
{
    FakeRecorder recorder;
    recorder.pid = 4242;
    UISetup list;
    UISetupFormat format;
    format.SetSetupSystemObj(&list);
    SetCard(true);
    format.Show();
    Drain();
    User user({{"FormatAsk", kOk}});
    fake::Take();
    Agree(format);
    EXPECT_EQ(recorder.calls, "CtrlDvr(1) CtrlDvr(2) ");
    EXPECT_EQ(recorder.pid, 0);
    EXPECT_EQ(TakeWork(), "WatchLock MaintFormatCard TouchLock McuCpuReset SystemReboot SystemExit(0)");
}

// The worker popups: the animation runs while the worker works, the
// worker's result ends the modal loop, and the worker is joined before.
TEST_F(MaintenanceTest, WorkerPopupsAnimateAndEndWithTheirResult)
{
    SetCard(true);
    for (int result : {MAINT_OK, MAINT_FAILED}) {
        fake::State().formatResult = result;
        fake::State().upgradeResult = result;
        {
            UIPopupFormat popup(nullptr, 57, 38);
            popup.Show();
            EXPECT_EQ(popup.RunModal(), result);
            EXPECT_FALSE(popup.IsWorking()) << "joined before the loop ends";
        }
        {
            UIPopupUpgrade popup(nullptr, 57, 38);
            popup.Show("NORVAX52_X.bin");
            EXPECT_EQ(popup.GetFileName(), "NORVAX52_X.bin");
            EXPECT_EQ(popup.RunModal(), result);
        }
        EXPECT_EQ(TakeWork(), "MaintFormatCard MaintUpgrade(NORVAX52_X.bin)");
    }
    // A name longer than a path is not cut into another file's: refused.
    UIPopupUpgrade popup(nullptr, 57, 38);
    popup.Show(std::string(UIPopupUpgrade::kNameMax + 1, 'N').c_str());
    EXPECT_EQ(popup.RunModal(), MAINT_FAILED);
    EXPECT_EQ(TakeWork(), "");
}

TEST_F(MaintenanceTest, LoadingAnimationRunsWhileTheWorkerWorks)
{
    fake::State().formatResult = MAINT_OK;
    fake::HoldWork(true);
    UIPopupFormat popup(nullptr, 57, 38);
    popup.Show();
    // The loading picture at (153, 200) of the popup: each of the five
    // pictures in turn, every 300 ms, then the first again.
    const int expected[] = {0, 1, 2, 3, 4, 0, 1};
    for (int frame : expected) {
        EXPECT_EQ(popup.GetFrame(), frame);
        popup.OnTimer(0);  // not its timer: nothing moves
        g_now += UIPopupWorker::kFrameMs;
        Drain();
    }
    EXPECT_TRUE(popup.IsWorking());
    fake::HoldWork(false);
    EXPECT_EQ(popup.RunModal(), MAINT_OK);
    EXPECT_FALSE(popup.IsWorking());
}

// Card events while the card is worked on change nothing; the format
// screen itself goes back to the list when the card is pulled.
TEST_F(MaintenanceTest, CardPulledFromTheFormatScreen)
{
    UISetup list;
    UISetupFormat format;
    format.SetSetupSystemObj(&list);
    format.Show();
    Drain();
    g_pBbAppInst->sdMounted = 1;
    format.OnSdRemove();
    EXPECT_TRUE(list.IsVisible());
    EXPECT_FALSE(format.IsVisible());
    EXPECT_EQ(g_pBbAppInst->sdMounted, 0);

    UIPopupFormat popup(nullptr, 57, 38);
    g_pBbAppInst->sdMounted = 1;
    popup.OnSdRemove();
    popup.OnSdInsert();
    EXPECT_EQ(g_pBbAppInst->sdMounted, 1);
}

class CalibrationTest : public MaintenanceTest {};

TEST_F(CalibrationTest, TargetsOfA480x320Screen)
{
    UICalibration calibration;
    const TouchPoint expected[3] = {{48, 32}, {431, 160}, {240, 159}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calibration.GetTarget(i).x, expected[i].x) << i;
        EXPECT_EQ(calibration.GetTarget(i).y, expected[i].y) << i;
    }
    fake::State().calibrationResult = 1;
    EXPECT_EQ(calibration.Init(), 1);
    EXPECT_EQ(fake::Take(), "TouchGetCalibration(48,32)");
}

TEST_F(CalibrationTest, CrossAtEachTargetInTurn)
{
    UICalibration calibration;
    calibration.Show();
    Drain();
    const std::uint16_t white = 0xFFFF, black = 0x0000;
    const TouchPoint raws[3] = {{3700, 420}, {310, 2100}, {2050, 2080}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TouchPoint& t = calibration.GetTarget(i);
        EXPECT_EQ(Pixel(t.x, t.y), black) << "the centre stays free";
        EXPECT_EQ(Pixel(t.x - 2, t.y), white);
        EXPECT_EQ(Pixel(t.x + 10, t.y), white);
        EXPECT_EQ(Pixel(t.x, t.y - 10), white);
        EXPECT_EQ(Pixel(t.x - 11, t.y), black);
        EXPECT_EQ(Pixel(t.x, t.y + 1), black);
        // Corner brackets: dark blue, neither black nor white.
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                EXPECT_NE(Pixel(t.x + 9 * sx, t.y + 9 * sy), black);
                EXPECT_NE(Pixel(t.x + 9 * sx, t.y + 9 * sy), white);
                EXPECT_EQ(Pixel(t.x + 9 * sx, t.y + 5 * sy), black);
            }
        if (i < 2) {
            // Raw controller units, far off the screen: the capture takes them.
            PostTap(raws[i].x, raws[i].y);
            Drain();
            EXPECT_EQ(calibration.GetDone(), i + 1);
            EXPECT_EQ(Pixel(t.x - 5, t.y), black) << "the done cross is gone";
        }
    }
}

TEST_F(CalibrationTest, AnswersToTheQuestion)
{
    struct Case {
        const char* what;
        int setResult;   // the service takes the points (1) or refuses them (0)
        int stored;      // a calibration is stored
        int answer;
    };
    const std::string use = "TouchSetCalibration(48,32>3700,420,431,160>310,2100,240,159>2050,2080,use)";
    const std::string save = "TouchSetCalibration(48,32>3700,420,431,160>310,2100,240,159>2050,2080,save)";
    const std::string get = "TouchGetCalibration(48,32)";
    const std::string begin = "TouchResetCalibration ";
    const Case cases[] = {
        {"saved", 1, 1, kOk},
        {"cancelled, one stored", 1, 1, kCancel},
        {"cancelled, none stored: raw units again", 1, 0, kCancel},
        {"refused points, the stored one answers and stays", 0, 1, kOk},
    };
    const std::string expected[] = {
        begin + use + " " + save,
        begin + use + " " + get,
        begin + use + " " + get + " TouchResetCalibration",
        begin + use + " " + get + " " + save + " " + get,
    };
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        fake::State().setCalibrationResult = c.setResult;
        fake::State().calibrationResult = c.stored;
        UICalibration calibration;
        fake::Take();
        User user({{"CalibrationAsk", c.answer}});
        PostTap(3700, 420);
        PostTap(310, 2100);
        PostTap(2050, 2080);
        calibration.Show();
        calibration.RunModal();
        EXPECT_FALSE(calibration.IsVisible());
        EXPECT_EQ(user.seen, "CalibrationAsk");
        EXPECT_EQ(TakeWork(), expected[i]);
        UISplash::DestroyGlobal();
    }
}

// Points no calibration can be made of, and nothing stored: the question
// could not be answered with raw touches, so the crosses start again.
TEST_F(CalibrationTest, RefusedPointsWithoutAStoredOneStartAgain)
{
    fake::State().setCalibrationResult = 0;
    fake::State().calibrationResult = 0;
    UICalibration calibration;
    calibration.Show();
    Drain();
    for (int i = 0; i < 3; ++i)
        PostTap(1000 + i * 1000, 1000 + i * 1000);
    Drain();
    EXPECT_EQ(calibration.GetDone(), 0);
    EXPECT_EQ(calibration.GetPopup(), nullptr);
    const TouchPoint& first = calibration.GetTarget(0);
    EXPECT_EQ(Pixel(first.x - 5, first.y), 0xFFFF) << "the first cross again";
}

TEST_F(CalibrationTest, SetupScreenRunsTheCalibrationAndComesBack)
{
    UISetupCalibration setup;
    UICalibration calibration;
    setup.SetCalibObj(&calibration);
    setup.Show();
    Drain();
    User user({{"CalibrationAsk", kOk}});
    PostTap(3700, 420);
    PostTap(310, 2100);
    PostTap(2050, 2080);
    Agree(setup);
    EXPECT_FALSE(calibration.IsVisible());
    EXPECT_TRUE(setup.IsVisible());
    EXPECT_NE(setup.FindChild("ButtonAgree"), nullptr) << "drawn again whole";
}

}  // namespace
