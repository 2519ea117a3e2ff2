// The live view: the recorder's process and commands as a stand-in reads
// them on the command channel, touches on the pictures (a delayed single
// tap, drags between quadrants, double taps), the controls and their
// timers on the window system's test clock, and every report of the
// recorder.
#include "screens_fixture.h"
#include "screenshot_check.h"

#include "ui_devices.h"
#include "ui_dvr.h"
#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_popup.h"

#include "hvbbsetup.h"
#include "rvx_app.h"
#include "rvx_button.h"
#include "zvbbipc.h"

#include <signal.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>

namespace {

std::uint64_t g_now = 0;
std::uint64_t TestClock() { return g_now; }

const char* const kOneCh = "/usr/dvr_fhd1ch_lcd_qth8200m.cfg";
const char* const kTwoCh = "/usr/dvr_fhdvga2ch_lcd_qth8200m.cfg";

// Stands in for the board: which files exist, how the recorder process
// starts and ends; everything is written to `calls`.
struct FakeProcess : UIDvrProcess {
    std::set<std::string> files {kOneCh, kTwoCh};
    bool startFails = false;
    bool ends = true;       // ends within the wait after ZVBB_DVR_EXIT
    int endStatus = 0;      // its wait status
    int nextPid = 4321;
    std::vector<std::string> calls;

    bool Accessible(const char* path) override { return files.count(path) != 0; }
    int Start(const char* const argv[]) override
    {
        std::string line = "Start(";
        for (const char* const* a = argv; *a; ++a)
            line += std::string(a == argv ? "" : " ") + *a;
        calls.push_back(line + ")");
        return startFails ? -1 : nextPid;
    }
    bool Wait(int pid, int* status, int) override
    {
        calls.push_back("Wait(" + std::to_string(pid) + ")");
        *status = endStatus;
        bool ended = ends;
        ends = true;  // a signal ends it in any case
        return ended;
    }
    void Kill(int pid, int signal) override
    {
        calls.push_back("Kill(" + std::to_string(pid) + "," + std::to_string(signal) + ")");
    }
    void Reboot() override { calls.push_back("Reboot"); }
    void Exit(int status) override { calls.push_back("Exit(" + std::to_string(status) + ")"); }
    std::string Take()
    {
        std::string all;
        for (const std::string& call : calls)
            all += (all.empty() ? "" : " ") + call;
        calls.clear();
        return all;
    }
};

// Blocks handed over with user event 14, as the watch thread keeps them.
std::map<unsigned, void*> g_blocks;
void* TakeBlock(unsigned ticket)
{
    auto found = g_blocks.find(ticket);
    if (found == g_blocks.end())
        return nullptr;
    void* block = found->second;
    g_blocks.erase(found);
    return block;
}

struct Window {
    int x, y, width, height;
    bool operator==(const Window& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};
std::ostream& operator<<(std::ostream& out, const Window& w)
{
    return out << "(" << w.x << "," << w.y << "," << w.width << "x" << w.height << ")";
}

class DvrTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        // Every delay of the screen crosses the wrap of the 32-bit clock.
        g_now = 0xFFFFFE00ull;
        GsSetClock(TestClock);
        UIDvr::SetProcess(&process);
        UIBase::SetEventDataTake(TakeBlock);
        m_channel = ZVBBIpcCreate(ZVBB_KEY_DVR);
        ASSERT_NE(m_channel, 0);
        SetCard(true);
        // Windows exist only once the application is open.
        bar = std::make_unique<UIIndicator>();
        menu = std::make_unique<UIMenu>();
        dvr = std::make_unique<UIDvr>();
        dvr->SetIndicatorObj(bar.get());
        dvr->SetMenuObj(menu.get());
    }
    void TearDown() override
    {
        dvr.reset();
        menu.reset();
        bar.reset();
        for (auto& block : g_blocks)
            std::free(block.second);
        g_blocks.clear();
        UIBase::SetEventDataTake(nullptr);
        UIDvr::SetProcess(nullptr);
        ZVBBIpcDestroy(m_channel);
        ScreensTest::TearDown();
        GsSetClock(nullptr);
    }

    // The live view shown with or without the rear camera, recording.
    void ShowLive(bool rear)
    {
        g_pBbAppInst->rearCamera = rear ? 1 : 0;
        dvr->Show();
        Drain();
        Report(3);
        Commands();
        process.Take();
        fake::Take();
    }
    void Report(unsigned event, unsigned data = 0, unsigned length = 0)
    {
        RVXApp::PostEvent(UI_EVENT_USER, event, data, length);
        Drain();
    }
    void Touch(int kind, int x, int y)
    {
        RVXApp::PostEvent(UI_EVENT_TOUCH, static_cast<unsigned>(kind), static_cast<unsigned>(x),
            static_cast<unsigned>(y));
        Drain();
    }
    void Tap(int x, int y)
    {
        Touch(1, x, y);
        Touch(2, x, y);
    }
    void Advance(unsigned ms)
    {
        g_now += ms;
        Drain();
    }
    RVXButton* Button(const char* name) const { return static_cast<RVXButton*>(dvr->FindChild(name)); }
    void Press(const char* name)
    {
        RVXButton* button = Button(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->IsVisible() && !button->IsHidden()) << name;
        Tap(button->x + button->width / 2, button->y + button->height / 2);
    }
    // Every command the recorder would have read, in order.
    std::vector<ZVBBIpcMsg> Commands()
    {
        std::vector<ZVBBIpcMsg> all;
        ZVBBIpcMsg message;
        while (ZVBBIpcRecv(m_channel, &message, 0))
            all.push_back(message);
        return all;
    }
    std::vector<int> CommandIds()
    {
        std::vector<int> ids;
        for (const ZVBBIpcMsg& message : Commands()) {
            ids.push_back(message.id);
            EXPECT_TRUE(message.id == ZVBB_DVR_DISPLAY_SET || message.length == 0) << std::hex << message.id;
        }
        return ids;
    }
    // The two windows of every display message.
    std::vector<std::array<Window, 2>> Displays()
    {
        std::vector<std::array<Window, 2>> out;
        for (const ZVBBIpcMsg& message : Commands()) {
            EXPECT_EQ(message.id, ZVBB_DVR_DISPLAY_SET);
            EXPECT_EQ(message.length, 40);
            std::int32_t w[10];
            std::memcpy(w, message.data, sizeof w);
            EXPECT_EQ(w[0], 0);
            EXPECT_EQ(w[5], 0);
            out.push_back({Window {w[1], w[2], w[3], w[4]}, Window {w[6], w[7], w[8], w[9]}});
        }
        return out;
    }

    FakeProcess process;
    std::unique_ptr<UIIndicator> bar;
    std::unique_ptr<UIMenu> menu;
    std::unique_ptr<UIDvr> dvr;
    ZVBBIpcHandle m_channel = 0;
};

const Window kFull {0, 0, 480, 320};

TEST_F(DvrTest, StartChoosesTheConfigurationByTheRearCamera)
{
    struct Case {
        int rear;
        const char* cfg;
        int channels;
    } cases[] = {{0, kOneCh, 1}, {1, kTwoCh, 2}, {-1, kOneCh, 1}};
    for (const Case& c : cases) {
        g_pBbAppInst->rearCamera = c.rear;
        dvr->Show();
        Drain();
        EXPECT_EQ(process.Take(), std::string("Start(/usr/bin/zvdvr -cfg ") + c.cfg + ")") << c.rear;
        EXPECT_EQ(UIDvr::GetChannels(), c.channels);
        EXPECT_EQ(UIDvr::GetPid(), 4321);
        EXPECT_EQ(UIDvr::GetStatus(), UIDvr::STATUS_STARTING);
        EXPECT_TRUE(fake::State().touchLocked) << "touch waits for the recording to start";
        dvr->Hide();
        EXPECT_EQ(UIDvr::GetPid(), 0) << "hiding the live view reaps the recorder";
        EXPECT_EQ(process.Take(), "Wait(4321)");
        EXPECT_EQ(CommandIds(), (std::vector<int> {ZVBB_DVR_STOP, ZVBB_DVR_EXIT}));
    }
}

TEST_F(DvrTest, MissingConfigurationOrFailedStartLeavesNoRecorder)
{
    process.files.erase(kOneCh);
    g_pBbAppInst->rearCamera = 0;
    EXPECT_EQ(UIDvr::CtrlDvr(UIDvr::CTRL_START), 0);
    EXPECT_EQ(process.Take(), "");
    process.files.insert(kOneCh);
    process.startFails = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(UIDvr::CtrlDvr(UIDvr::CTRL_START), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CtrlDvr: Fork failed!"), std::string::npos);
    EXPECT_EQ(UIDvr::GetPid(), 0);
    // Nothing runs, so nothing is sent.
    for (int status = UIDvr::CTRL_STOP; status <= UIDvr::CTRL_REMINDER_ACK; ++status)
        EXPECT_EQ(UIDvr::CtrlDvr(status), 1) << status;
    EXPECT_TRUE(Commands().empty());
}

TEST_F(DvrTest, CtrlDvrSendsOneCommandPerStatus)
{
    ShowLive(false);
    struct Case {
        int status;
        int result;
        int id;  // 0: nothing sent
    } cases[] = {
        {UIDvr::CTRL_START, 1, ZVBB_DVR_START},
        {UIDvr::CTRL_STOP, 1, ZVBB_DVR_STOP},
        {UIDvr::CTRL_MIC_ON, 1, ZVBB_DVR_MIC_ON},
        {UIDvr::CTRL_MIC_OFF, 1, ZVBB_DVR_MIC_OFF},
        {UIDvr::CTRL_VOL_UP, 1, ZVBB_DVR_VOL_UP},
        {UIDvr::CTRL_VOL_DOWN, 1, ZVBB_DVR_VOL_DOWN},
        {UIDvr::CTRL_PARKING_IN, 1, ZVBB_DVR_PARKING_IN},
        {UIDvr::CTRL_PARKING_OUT, 1, ZVBB_DVR_PARKING_OUT},
        {UIDvr::CTRL_TVOUT_DETECTED, 1, ZVBB_DVR_TVOUT_DETECTED},
        {UIDvr::CTRL_TVOUT_REMOVED, 1, ZVBB_DVR_TVOUT_REMOVED},
        {UIDvr::CTRL_REMINDER_ACK, 1, ZVBB_DVR_REMINDER_ACK},
        {13, 0, 0},
        {-2, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UIDvr::CtrlDvr(c.status), c.result) << c.status;
        EXPECT_EQ(CommandIds(), c.id ? std::vector<int> {c.id} : std::vector<int> {}) << c.status;
    }
    EXPECT_EQ(process.Take(), "") << "a running recorder is not started twice";
    g_pBbAppInst->dvrMode = 2;
    EXPECT_EQ(UIDvr::CtrlDvr(UIDvr::CTRL_EXIT), 1);
    EXPECT_EQ(CommandIds(), std::vector<int> {ZVBB_DVR_EXIT});
    EXPECT_EQ(process.Take(), "Wait(4321)");
    EXPECT_EQ(UIDvr::GetPid(), 0);
    EXPECT_EQ(g_pBbAppInst->dvrMode, 0);
}

TEST_F(DvrTest, ARecorderThatDoesNotEndIsQuitAndReaped)
{
    ShowLive(false);
    process.ends = false;
    testing::internal::CaptureStderr();
    UIDvr::CtrlDvr(UIDvr::CTRL_EXIT);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CtrlDvr: Failed waitpid!"), std::string::npos);
    EXPECT_EQ(process.Take(), "Wait(4321) Kill(4321," + std::to_string(SIGQUIT) + ") Wait(4321)");
    EXPECT_EQ(UIDvr::GetPid(), 0);

    // Ended by a signal: reported, and the reaped process id is left alone.
    dvr->Hide();
    ShowLive(false);
    process.endStatus = SIGSEGV;
    testing::internal::CaptureStderr();
    UIDvr::CtrlDvr(UIDvr::CTRL_EXIT);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CtrlDvr: Failed waitpid!"), std::string::npos);
    EXPECT_EQ(process.Take(), "Wait(4321)");
}

TEST_F(DvrTest, OneChannelTouchesReachTheScreenAtOnce)
{
    ShowLive(false);
    Advance(3001);
    EXPECT_FALSE(dvr->ControlsShown());
    EXPECT_TRUE(bar->GetTrans());
    Tap(300, 200);
    EXPECT_TRUE(dvr->ControlsShown()) << "no double-touch delay with one camera";
    EXPECT_FALSE(bar->GetTrans());
    Advance(2990);
    EXPECT_TRUE(dvr->ControlsShown());
    Advance(20);
    EXPECT_FALSE(dvr->ControlsShown());
    EXPECT_TRUE(bar->GetTrans());
    EXPECT_TRUE(Commands().empty()) << "one camera has no picture-in-picture";
}

TEST_F(DvrTest, TwoChannelsDelayASingleTapAndSwapOnThePip)
{
    ShowLive(true);
    Advance(3001);
    Tap(100, 250);  // the big picture
    EXPECT_FALSE(dvr->ControlsShown());
    Advance(499);
    EXPECT_FALSE(dvr->ControlsShown());
    Advance(2);
    EXPECT_TRUE(dvr->ControlsShown()) << "the single tap arrives once the double-tap time is over";
    EXPECT_TRUE(Commands().empty());

    Tap(400, 60);  // the picture-in-picture, top right
    Advance(501);
    EXPECT_FALSE(dvr->ControlsShown());
    EXPECT_TRUE(UIDvr::IsSwitchPip());
    auto displays = Displays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0][0], (Window {240, 0, 240, 160})) << "the front picture is now the small one";
    EXPECT_EQ(displays[0][1], kFull);

    Tap(400, 60);
    Advance(501);
    EXPECT_FALSE(UIDvr::IsSwitchPip());
    displays = Displays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0][0], kFull);
    EXPECT_EQ(displays[0][1], (Window {240, 0, 240, 160}));
}

TEST_F(DvrTest, DraggingThePipToAnotherQuadrantSendsOneDisplayMessage)
{
    ShowLive(true);
    struct Case {
        int toX, toY;
        Window pip;
    } cases[] = {{300, 250, {240, 160, 240, 160}}, {20, 300, {0, 160, 240, 160}}, {5, 30, {0, 0, 240, 160}},
        {479, 30, {240, 0, 240, 160}}};
    for (const Case& c : cases) {
        const int fromX = dvr->GetPipX() + 60, fromY = dvr->GetPipY() + 50;
        Touch(1, fromX, fromY);
        Touch(3, (fromX + c.toX) / 2, (fromY + c.toY) / 2);
        Touch(3, c.toX, c.toY);
        Touch(2, c.toX, c.toY);
        Advance(600);
        auto displays = Displays();
        ASSERT_EQ(displays.size(), 1u) << c.toX << "," << c.toY;
        EXPECT_EQ(displays[0][0], kFull);
        EXPECT_EQ(displays[0][1], c.pip);
        EXPECT_EQ(dvr->GetPipRegion(), UIDvr::GetRegion(c.toX, c.toY));
        EXPECT_EQ(RVXEvent::GetCapture(), nullptr);
    }
    // Dragged about and released in its own quadrant: neither moved nor swapped.
    Touch(1, 300, 60);
    Touch(3, 460, 150);
    Touch(2, 350, 100);
    Advance(600);
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(UIDvr::IsSwitchPip());
}

TEST_F(DvrTest, DoubleTapEnlargesAndTheNextTouchRestores)
{
    ShowLive(true);
    // On the small picture: it fills the screen.
    Tap(400, 60);
    Tap(402, 62);
    auto displays = Displays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0][0], kFull);
    EXPECT_EQ(displays[0][1], kFull);
    EXPECT_EQ(dvr->GetFullScreen(), UIDvr::FULL_PIP);
    Tap(100, 200);
    Advance(501);
    displays = Displays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0][1], (Window {240, 0, 240, 160}));
    EXPECT_EQ(dvr->GetFullScreen(), UIDvr::FULL_NONE);

    // On the big picture: the other picture comes to the front, no message.
    Tap(100, 200);
    Tap(104, 198);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(UIDvr::IsSwitchPip());
    EXPECT_EQ(dvr->GetFullScreen(), UIDvr::FULL_SWAPPED);
    Tap(100, 200);
    Advance(501);
    EXPECT_FALSE(UIDvr::IsSwitchPip());
    EXPECT_EQ(Displays().size(), 1u);
}

TEST_F(DvrTest, ButtonsSendTheirCommands)
{
    ShowLive(false);
    Press("DVRMute");
    g_pBbSetupInst->voiceRecording = 0;
    Tap(300, 200);
    Press("DVRMute");
    g_pBbAppInst->dvrMode = 1;
    Tap(300, 200);
    Press("DVRPrk");
    g_pBbAppInst->dvrMode = 2;
    Tap(300, 200);
    Press("DVRPrk");
    EXPECT_EQ(CommandIds(),
        (std::vector<int> {ZVBB_DVR_MIC_OFF, ZVBB_DVR_MIC_ON, ZVBB_DVR_PARKING_IN, ZVBB_DVR_PARKING_OUT}));

    // The speaker button turns into the two volume buttons for 3 s.
    Tap(300, 200);
    Press("button_vol_spk");
    EXPECT_TRUE(Button("button_vol_spk")->IsHidden());
    Press("button_vol_up");
    Advance(2500);
    Press("button_vol_down");
    Advance(2500);
    EXPECT_FALSE(Button("button_vol_up")->IsHidden()) << "each press gives the volume buttons 3 s more";
    EXPECT_EQ(CommandIds(), (std::vector<int> {ZVBB_DVR_VOL_UP, ZVBB_DVR_VOL_DOWN}));
    Advance(600);
    EXPECT_TRUE(Button("button_vol_up")->IsHidden());
    EXPECT_TRUE(Button("button_vol_down")->IsHidden());
}

TEST_F(DvrTest, ScreenOffLeavesTheRecorderRunningUntilTheNextTouch)
{
    ShowLive(false);
    Press("DVRHiber");
    EXPECT_TRUE(dvr->IsHibernating());
    EXPECT_FALSE(dvr->FindChild("DvrLcdOffMsg")->IsHidden());
    EXPECT_FALSE(bar->IsVisible());
    Advance(3001);
    EXPECT_TRUE(fake::State().lcdAsleep);
    EXPECT_FALSE(fake::State().backlight);
    EXPECT_EQ(fake::State().hibernation, 0);
    Tap(200, 200);
    EXPECT_FALSE(dvr->IsHibernating());
    EXPECT_FALSE(fake::State().lcdAsleep);
    EXPECT_TRUE(fake::State().backlight);
    EXPECT_EQ(fake::State().hibernation, 60);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_FALSE(dvr->ControlsShown()) << "the waking touch does nothing else";
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(UIDvr::GetPid(), 4321);
}

TEST_F(DvrTest, MenuButtonDuringAnEventRecordingOnlyShowsTheMiniPopup)
{
    ShowLive(false);
    Report(7);
    Press("DVRMenu");
    ASSERT_NE(UISplash::GetGlobal(), nullptr);
    EXPECT_STREQ(UISplash::GetGlobal()->GetName(), "PopupMini");
    EXPECT_EQ(UISplash::GetGlobal()->GetAutoClose(), 3000u);
    EXPECT_TRUE(dvr->IsVisible());
    EXPECT_EQ(UIDvr::GetPid(), 4321);
    EXPECT_TRUE(Commands().empty());
    // The parking button answers the same way.
    UISplash::DestroyGlobal();
    Tap(300, 200);
    Press("DVRPrk");
    EXPECT_NE(UISplash::GetGlobal(), nullptr);
    EXPECT_TRUE(Commands().empty());

    UISplash::DestroyGlobal();
    Report(8);
    Tap(300, 200);
    Press("DVRMenu");
    EXPECT_EQ(CommandIds(), (std::vector<int> {ZVBB_DVR_STOP, ZVBB_DVR_EXIT}));
    EXPECT_EQ(process.Take(), "Wait(4321)");
    EXPECT_EQ(UIDvr::GetPid(), 0);
    EXPECT_EQ(UIDvr::GetStatus(), UIDvr::STATUS_EXITED);
    EXPECT_TRUE(menu->IsVisible());
    EXPECT_FALSE(dvr->IsVisible());
    EXPECT_FALSE(bar->GetTrans());
    EXPECT_FALSE(fake::State().touchLocked);
    // Late reports of the recorder left behind change nothing.
    Report(5);
    Report(6);
    EXPECT_TRUE(menu->IsVisible());
    EXPECT_EQ(process.Take(), "");
}

TEST_F(DvrTest, RecordingStartedUnlocksTouchAndArmsTheControls)
{
    g_pBbAppInst->rearCamera = 0;
    dvr->Show();
    Drain();
    EXPECT_TRUE(fake::State().touchLocked);
    EXPECT_EQ(fake::State().hibernation, 0) << "no automatic screen-off while starting";
    Report(3);
    EXPECT_EQ(UIDvr::GetStatus(), UIDvr::STATUS_RECORDING);
    EXPECT_FALSE(fake::State().touchLocked);
    EXPECT_EQ(fake::State().hibernation, 60);
    EXPECT_TRUE(dvr->ControlsShown());
    Advance(3001);
    EXPECT_FALSE(dvr->ControlsShown());
    // The LCD sleeps for heat: touch stays locked.
    g_pBbAppInst->lcdSleep = 1;
    fake::State().touchLocked = true;
    Report(3);
    EXPECT_TRUE(fake::State().touchLocked);
}

TEST_F(DvrTest, RecorderEndingByItselfLeavesForTheMenu)
{
    ShowLive(false);
    Report(4);
    EXPECT_EQ(UIDvr::GetStatus(), UIDvr::STATUS_STOPPED);
    EXPECT_EQ(UIDvr::GetPid(), 4321) << "a stop alone keeps the process";
    Report(5);
    EXPECT_EQ(process.Take(), "Wait(4321)");
    EXPECT_EQ(UIDvr::GetPid(), 0);
    EXPECT_TRUE(menu->IsVisible());
    EXPECT_FALSE(dvr->IsVisible());
    EXPECT_FALSE(bar->GetTrans());
}

TEST_F(DvrTest, RestartTakesTheConfigurationOfTheCamerasNow)
{
    ShowLive(false);
    g_pBbAppInst->rearCamera = 1;
    UIDvr::RestartDvr();
    EXPECT_TRUE(UIDvr::IsRestarting());
    EXPECT_EQ(UIDvr::GetStatus(), UIDvr::STATUS_STOPPED);
    EXPECT_TRUE(fake::State().touchLocked);
    EXPECT_EQ(CommandIds(), std::vector<int> {ZVBB_DVR_STOP});
    Advance(3001);
    Tap(300, 200);
    EXPECT_FALSE(dvr->ControlsShown()) << "touches wait for the restart";
    Report(4);
    EXPECT_EQ(CommandIds(), std::vector<int> {ZVBB_DVR_EXIT});
    EXPECT_EQ(process.Take(), "Wait(4321)");
    Report(5);
    EXPECT_EQ(process.Take(), std::string("Start(/usr/bin/zvdvr -cfg ") + kTwoCh + ")");
    EXPECT_FALSE(UIDvr::IsRestarting());
    EXPECT_TRUE(dvr->IsVisible()) << "a restart stays in the live view";
    Report(3);
    EXPECT_EQ(UIDvr::GetChannels(), 2);
    EXPECT_FALSE(fake::State().touchLocked);
}

TEST_F(DvrTest, RestartAskedOnAnotherThreadRunsOnTheMainThread)
{
    ShowLive(false);
    std::thread watch([] { UIDvr::RestartDvr(); });
    watch.join();
    EXPECT_FALSE(UIDvr::IsRestarting()) << "the screen is only touched on its own thread";
    Drain();
    EXPECT_TRUE(UIDvr::IsRestarting());
    EXPECT_EQ(CommandIds(), std::vector<int> {ZVBB_DVR_STOP});

    // Without a recorder there is nothing to restart and touch stays free.
    UIDvr::CtrlDvr(UIDvr::CTRL_EXIT);
    dvr->Hide();
    fake::State().touchLocked = false;
    UIDvr::RestartDvr();
    Drain();
    EXPECT_FALSE(fake::State().touchLocked);
}

TEST_F(DvrTest, RecordingErrorShowsThePopupAndRebootsTheBoard)
{
    ShowLive(false);
    Report(6);
    ASSERT_NE(UISplash::GetGlobal(), nullptr);
    EXPECT_STREQ(UISplash::GetGlobal()->GetText(), UIBase::GetThemeString("DvrErrorMsg"));
    EXPECT_EQ(UISplash::GetGlobal()->width, 365);
    EXPECT_EQ(CommandIds(), std::vector<int> {ZVBB_DVR_EXIT});
    EXPECT_EQ(process.Take(), "Wait(4321) Reboot Exit(1)");
    EXPECT_NE(fake::Take().find("McuCpuReset"), std::string::npos);
    EXPECT_TRUE(fake::State().touchLocked);
}

TEST_F(DvrTest, ParkingDarkensTheScreenAndItsEndShowsTheReport)
{
    struct Case {
        int report, events, motions;
        int style;  // 0: no popup, the screen is only woken
    } cases[] = {{1, 0, 0, UIPopup::STYLE_OK}, {1, 2, 0, UIPopup::STYLE_MOVE_OK}, {1, 0, 7, UIPopup::STYLE_MOVE_OK},
        {0, 3, 3, 0}};
    ShowLive(false);
    for (const Case& c : cases) {
        Report(9);
        EXPECT_TRUE(dvr->IsParking());
        EXPECT_TRUE(fake::State().lcdAsleep);
        EXPECT_FALSE(fake::State().backlight);
        EXPECT_EQ(fake::State().hibernation, 0);
        g_pBbSetupInst->parkingReport = c.report;
        g_pBbAppInst->parkEventCount = c.events;
        g_pBbAppInst->parkMotionCount = c.motions;
        Report(10);
        EXPECT_FALSE(dvr->IsParking());
        EXPECT_FALSE(fake::State().lcdAsleep);
        auto* popup = dynamic_cast<UIPopupReport*>(UISplash::GetGlobal());
        if (!c.style) {
            EXPECT_EQ(popup, nullptr);
            EXPECT_EQ(fake::State().hibernation, 60);
            continue;
        }
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->GetStyle(), c.style);
        EXPECT_EQ(popup->GetAutoClose(), 10000u);
        EXPECT_EQ(std::string(popup->GetValue(1)), std::to_string(c.events));
        // Closed by itself, it leaves the live view as it was.
        Advance(10001);
        EXPECT_FALSE(popup->IsVisible());
        Tap(300, 200);
        EXPECT_TRUE(dvr->ControlsShown());
        UISplash::DestroyGlobal();
    }
}

TEST_F(DvrTest, TvOutputMovesThePictureAndATouchBringsItBack)
{
    ShowLive(true);
    Tap(200, 250);
    Tap(202, 250);  // the rear picture in front
    ASSERT_TRUE(UIDvr::IsSwitchPip());
    Report(11);
    EXPECT_TRUE(UIDvr::IsTvoutConnected());
    MW_FB_INFO info {};
    RVXApp::GetFB(&info);
    EXPECT_EQ(info.mode, MW_DISP_TV);
    EXPECT_FALSE(UIDvr::IsSwitchPip()) << "the TV shows the front picture large";
    auto displays = Displays();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[1][0], kFull);
    EXPECT_FALSE(bar->IsVisible());
    // A touch on the LCD asks the recorder to give the picture back.
    Tap(200, 200);
    EXPECT_EQ(CommandIds(), std::vector<int> {ZVBB_DVR_TVOUT_REMOVED});
    Report(12);
    RVXApp::GetFB(&info);
    EXPECT_EQ(info.mode, MW_DISP_LCD);
    EXPECT_FALSE(UIDvr::IsTvoutConnected());
    EXPECT_EQ(Displays().size(), 1u);
    EXPECT_TRUE(dvr->ControlsShown());
    EXPECT_TRUE(bar->IsVisible());
}

TEST_F(DvrTest, SettingsFileAndReminderReports)
{
    ShowLive(false);
    g_pBbSetupInst->speakerVolume = 4;
    Report(13);
    g_pBbSetupInst->speakerVolume = 1;
    SetupLoad();
    EXPECT_EQ(g_pBbSetupInst->speakerVolume, 4) << "the recorder's change is saved";

    const char name[] = "NORMAL/20260307_090504/20260307_090504_I2.tmp";
    char* block = static_cast<char*>(std::malloc(sizeof name));
    std::memcpy(block, name, sizeof name);
    g_blocks[7] = block;
    Report(14, 7, sizeof name - 1);
    EXPECT_EQ(dvr->GetFileText(), name);
    EXPECT_TRUE(g_blocks.empty()) << "the block is taken and freed";

    Report(15);
    auto* popup = dynamic_cast<UIPopup*>(UISplash::GetGlobal());
    ASSERT_NE(popup, nullptr);
    EXPECT_STREQ(popup->GetName(), "PopupFormat");
    EXPECT_EQ(popup->GetStyle(), UIPopup::STYLE_MOVE_OK);
    EXPECT_EQ(popup->GetAutoClose(), 60000u);
    popup->OnOK(nullptr);
    EXPECT_EQ(CommandIds(), std::vector<int> {ZVBB_DVR_REMINDER_ACK});
    EXPECT_TRUE(dvr->IsVisible());
}

TEST_F(DvrTest, ASecondLiveViewEndsTheProgram)
{
    EXPECT_EXIT(UIDvr second, testing::ExitedWithCode(1), "UIDvr Object already exists!");
}

// The live view's controls over the video colour key, in two scripts.
class DvrScreenshotTest : public DvrTest, public testing::WithParamInterface<int> {};

TEST_P(DvrScreenshotTest, Controls)
{
    static const char* const kCodes[6] = {"kor", "eng", "rus", "chn", "esp", "jpn"};
    UseLanguage(GetParam());
    g_pBbAppInst->gpsExist = 1;
    g_pBbAppInst->gpsFix = 1;
    g_pBbAppInst->dcVoltage = 127;
    g_pBbAppInst->sdMounted = 1;
    bar->Show();
    ShowLive(true);
    const char name[] = "NORMAL/20260307_090504/20260307_090504_I2.tmp";
    dvr->OnMakeFile(name, sizeof name - 1);
    Drain();
    std::string failure = CheckScreenshot(std::string("dvr_controls_") + kCodes[GetParam()]);
    EXPECT_TRUE(failure.empty()) << failure;
    Press("button_vol_spk");
    Drain();
    failure = CheckScreenshot(std::string("dvr_volume_") + kCodes[GetParam()]);
    EXPECT_TRUE(failure.empty()) << failure;
}

INSTANTIATE_TEST_SUITE_P(Languages, DvrScreenshotTest, testing::Values(0, 1, 3));

}  // namespace
