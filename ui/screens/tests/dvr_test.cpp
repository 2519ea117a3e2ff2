// The live view: the recorder's process and commands as a stand-in reads
// them on the command channel, touches on the pictures (a delayed single
// tap, drags between quadrants, double taps), the buttons and their timers
// on the window system's test clock.
#include "dvr_fixture.h"

#include <signal.h>

#include <thread>

namespace {


// Only rearCamera 1 picks the two-channel configuration; 0 and -1 both give one channel. Hide
// sends STOP then EXIT and reaps the recorder, so each turn starts clean.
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
    // Without the configuration file, Accessible fails and CTRL_START returns 0 before Start is
    // ever called, so nothing is logged.
    process.files.erase(kOneCh);
    g_pBbAppInst->rearCamera = 0;
    EXPECT_EQ(UIDvr::CtrlDvr(UIDvr::CTRL_START), 0);
    EXPECT_EQ(process.Take(), "");
    process.files.insert(kOneCh);
    // Start returning -1 makes CTRL_START return 0, print the fork message and leave the pid at 0.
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
    // Each known status sends exactly one command and returns 1. The values 13 and -2 return 0 and
    // send nothing; CTRL_START with a running recorder sends ZVBB_DVR_START rather than starting a
    // process.
    for (const Case& c : cases) {
        EXPECT_EQ(UIDvr::CtrlDvr(c.status), c.result) << c.status;
        EXPECT_EQ(CommandIds(), c.id ? std::vector<int> {c.id} : std::vector<int> {}) << c.status;
    }
    EXPECT_EQ(process.Take(), "") << "a running recorder is not started twice";
    // A nonzero dvrMode before exiting shows that CTRL_EXIT resets it to 0.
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
    // The first Wait reports that the process has not ended, so the screen sends SIGQUIT and waits
    // again. FakeProcess.Wait sets ends back to true, so the second wait succeeds.
    process.ends = false;
    testing::internal::CaptureStderr();
    UIDvr::CtrlDvr(UIDvr::CTRL_EXIT);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CtrlDvr: Failed waitpid!"), std::string::npos);
    EXPECT_EQ(process.Take(), "Wait(4321) Kill(4321," + std::to_string(SIGQUIT) + ") Wait(4321)");
    EXPECT_EQ(UIDvr::GetPid(), 0);

    // Ended by a signal: reported, and the reaped process id is left alone.
    dvr->Hide();
    ShowLive(false);
    // Under the usual wait-status macros, a raw status equal to a signal number reads as a process
    // ended by that signal. Wait still returns true, so only one Wait and no Kill follow.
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
    // With one channel there is no double-tap window, so the tap shows the controls at once and
    // the bar stops being transparent.
    Tap(300, 200);
    EXPECT_TRUE(dvr->ControlsShown()) << "no double-touch delay with one camera";
    EXPECT_FALSE(bar->GetTrans());
    // 2990 ms is short of the 3000 ms the controls stay up; 20 ms more makes 3010, past it.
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
    // (100,250) lies outside the picture-in-picture at {240,0,240,160}, so the touch lands on the
    // big picture.
    Tap(100, 250);  // the big picture
    EXPECT_FALSE(dvr->ControlsShown());
    // With two channels a single tap waits 500 ms for a second tap: 499 ms is not enough, and 501
    // ms in all is.
    Advance(499);
    EXPECT_FALSE(dvr->ControlsShown());
    Advance(2);
    EXPECT_TRUE(dvr->ControlsShown()) << "the single tap arrives once the double-tap time is over";
    EXPECT_TRUE(Commands().empty());

    // (400,60) lies within x 240..479 and y 0..159, the picture-in-picture. A single tap there
    // swaps the pictures and sends one display message instead of showing the controls.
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
        // The start point is read from the current position, because each case leaves the picture
        // where the previous one dropped it.
        const int fromX = dvr->GetPipX() + 60, fromY = dvr->GetPipY() + 50;
        Touch(1, fromX, fromY);
        Touch(3, (fromX + c.toX) / 2, (fromY + c.toY) / 2);
        Touch(3, c.toX, c.toY);
        Touch(2, c.toX, c.toY);
        // 600 ms passes the 500 ms tap window, so any delayed tap would have shown by now.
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
    // The mute button sends by the voiceRecording setting: MIC_OFF with the starting value, and
    // MIC_ON once it is 0.
    g_pBbSetupInst->voiceRecording = 0;
    // Each Tap brings the controls back, because Press asserts that the button is visible.
    Tap(300, 200);
    Press("DVRMute");
    // The parking button also goes by dvrMode: 1 gives PARKING_IN and 2 gives PARKING_OUT.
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
    // 5000 ms after the up press but only 2500 ms after the down press, so the buttons are still
    // up; 600 ms more makes 3100 ms, past 3000.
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
    // After 3001 ms of the off message the LCD sleeps, the backlight goes off and hibernation
    // drops to 0, while the recorder keeps running.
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
    // During an event recording (report 7), Menu and Parking only show a 3000 ms mini popup and
    // send nothing.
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
    // After report 8 the menu button stops and exits the recorder, waits for it, and hands over to
    // the menu with touch free.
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

}  // namespace
