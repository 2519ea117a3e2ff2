// The live view's reaction to every report of the recorder, and its
// controls' screenshots.
#include "dvr_fixture.h"

#include <thread>

namespace {

// Shows the live view by hand rather than through ShowLive, so the state before report 3 can be
// checked. While starting, touch is locked and hibernation is 0. Report 3 then sets the status to
// recording, frees touch, sets hibernation to 60 and shows the controls.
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
    // The clock starts 512 ms below the 32-bit wrap (0x100000000 - 0xFFFFFE00 = 0x200), so this
    // 3001 ms wait, one past the controls' 3000 ms, crosses the wrap.
    Advance(3001);
    EXPECT_FALSE(dvr->ControlsShown());
    // The LCD sleeps for heat: touch stays locked.
    g_pBbAppInst->lcdSleep = 1;
    // Touch is locked by hand so that the second report 3 has to leave it locked while lcdSleep is
    // set, rather than find it locked already.
    fake::State().touchLocked = true;
    Report(3);
    EXPECT_TRUE(fake::State().touchLocked);
}

// A stop report (4) changes only the status. The end report (5) is what makes the screen wait for
// the process, clear the pid and hand over to the menu.
TEST_F(DvrTest, RecorderEndingByItselfLeavesForTheMenu)
{
    ShowLive(false);
    Report(4);
    EXPECT_EQ(UIDvr::GetStatus(), UIDvr::STATUS_STOPPED);
    EXPECT_EQ(UIDvr::GetPid(), 4321) << "a stop alone keeps the process";
    Report(5);
    // No Kill appears because FakeProcess.ends is true unless a test clears it.
    EXPECT_EQ(process.Take(), "Wait(4321)");
    EXPECT_EQ(UIDvr::GetPid(), 0);
    EXPECT_TRUE(menu->IsVisible());
    EXPECT_FALSE(dvr->IsVisible());
    EXPECT_FALSE(bar->GetTrans());
}

TEST_F(DvrTest, RestartTakesTheConfigurationOfTheCamerasNow)
{
    ShowLive(false);
    // The camera setting changes after the recorder started, so the restart has to read it again;
    // that is why Start later names kTwoCh and the channel count becomes 2.
    g_pBbAppInst->rearCamera = 1;
    UIDvr::RestartDvr();
    EXPECT_TRUE(UIDvr::IsRestarting());
    EXPECT_EQ(UIDvr::GetStatus(), UIDvr::STATUS_STOPPED);
    EXPECT_TRUE(fake::State().touchLocked);
    // The restart runs in steps: only STOP goes out now, EXIT follows report 4, and the new Start
    // follows report 5.
    EXPECT_EQ(CommandIds(), std::vector<int> {ZVBB_DVR_STOP});
    Advance(3001);
    Tap(300, 200);
    EXPECT_FALSE(dvr->ControlsShown()) << "touches wait for the restart";
    Report(4);
    EXPECT_EQ(CommandIds(), std::vector<int> {ZVBB_DVR_EXIT});
    EXPECT_EQ(process.Take(), "Wait(4321)");
    Report(5);
    // FakeProcess.Start logs argv joined by single spaces, so this string also fixes the argument
    // order.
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
    // RestartDvr called off the main thread only queues the work. The work runs inside the
    // following Drain, which the checks on either side of it show.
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
    // Report 6 brings up the error splash, 365 wide. It sends EXIT and then waits for the process
    // before rebooting and exiting with status 1, which is why the order inside process.Take is
    // exact.
    Report(6);
    ASSERT_NE(UISplash::GetGlobal(), nullptr);
    EXPECT_STREQ(UISplash::GetGlobal()->GetText(), UIBase::GetThemeString("DvrErrorMsg"));
    EXPECT_EQ(UISplash::GetGlobal()->width, 365);
    EXPECT_EQ(CommandIds(), std::vector<int> {ZVBB_DVR_EXIT});
    EXPECT_EQ(process.Take(), "Wait(4321) Reboot Exit(1)");
    // find only checks that an MCU reset was among the fake calls, not its position.
    EXPECT_NE(fake::Take().find("McuCpuReset"), std::string::npos);
    EXPECT_TRUE(fake::State().touchLocked);
}

TEST_F(DvrTest, ParkingDarkensTheScreenAndItsEndShowsTheReport)
{
    // In these cases a report flag of 1 with no counts gives STYLE_OK, and any nonzero event or
    // motion count gives STYLE_MOVE_OK. A flag of 0 gives no popup even with counts of 3 and 3.
    struct Case {
        int report, events, motions;
        int style;  // 0: no popup, the screen is only woken
    } cases[] = {{1, 0, 0, UIPopup::STYLE_OK}, {1, 2, 0, UIPopup::STYLE_MOVE_OK}, {1, 0, 7, UIPopup::STYLE_MOVE_OK},
        {0, 3, 3, 0}};
    ShowLive(false);
    for (const Case& c : cases) {
        // The same live view serves every case, so each turn also shows that leaving parking
        // restored what the next report 9 expects.
        Report(9);
        EXPECT_TRUE(dvr->IsParking());
        EXPECT_TRUE(fake::State().lcdAsleep);
        EXPECT_FALSE(fake::State().backlight);
        EXPECT_EQ(fake::State().hibernation, 0);
        // The flag and counts are set before report 10, the point at which the popup is built from
        // them.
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
        // GetValue(1) holds the event count as text, for example "2" in the second case.
        EXPECT_EQ(std::string(popup->GetValue(1)), std::to_string(c.events));
        // Closed by itself, it leaves the live view as it was.
        Advance(10001);
        EXPECT_FALSE(popup->IsVisible());
        // On the one-channel view a tap shows the controls at once, so this shows that touches
        // reach the live view again after the popup.
        Tap(300, 200);
        EXPECT_TRUE(dvr->ControlsShown());
        // The splash is destroyed so that the next turn's dynamic_cast sees only a new popup, or
        // nullptr in the last case.
        UISplash::DestroyGlobal();
    }
}

TEST_F(DvrTest, TvOutputMovesThePictureAndATouchBringsItBack)
{
    ShowLive(true);
    Tap(200, 250);
    Tap(202, 250);  // the rear picture in front
    ASSERT_TRUE(UIDvr::IsSwitchPip());
    // Report 11 moves output to the TV: the framebuffer mode becomes MW_DISP_TV, the swap is
    // undone and the status bar hides. Only the last of the two display messages is checked; it
    // puts the front picture at the full 480x320.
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
    // With the TV connected, the tap is turned into one TVOUT_REMOVED command instead of showing
    // the controls; report 12 then returns the LCD mode and sends one display message.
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
    // Report 13 saves the setup: the 4 set before it survives a reload after the field is
    // overwritten with 1.
    Report(13);
    g_pBbSetupInst->speakerVolume = 1;
    SetupLoad();
    EXPECT_EQ(g_pBbSetupInst->speakerVolume, 4) << "the recorder's change is saved";

    const char name[] = "NORMAL/20260307_090504/20260307_090504_I2.tmp";
    char* block = static_cast<char*>(std::malloc(sizeof name));
    std::memcpy(block, name, sizeof name);
    // Ticket 7 is the key TakeBlock looks up. The report carries it as data, and the length
    // without the terminating zero, hence sizeof name - 1.
    g_blocks[7] = block;
    Report(14, 7, sizeof name - 1);
    EXPECT_EQ(dvr->GetFileText(), name);
    // An empty map shows that TakeBlock removed the entry; TearDown frees any block left in the
    // map.
    EXPECT_TRUE(g_blocks.empty()) << "the block is taken and freed";

    Report(15);
    auto* popup = dynamic_cast<UIPopup*>(UISplash::GetGlobal());
    ASSERT_NE(popup, nullptr);
    EXPECT_STREQ(popup->GetName(), "PopupFormat");
    EXPECT_EQ(popup->GetStyle(), UIPopup::STYLE_MOVE_OK);
    EXPECT_EQ(popup->GetAutoClose(), 60000u);
    // Confirming the reminder sends only REMINDER_ACK and leaves the live view open.
    popup->OnOK(nullptr);
    EXPECT_EQ(CommandIds(), std::vector<int> {ZVBB_DVR_REMINDER_ACK});
    EXPECT_TRUE(dvr->IsVisible());
}

TEST_F(DvrTest, ASecondLiveViewEndsTheProgram)
{
    // The fixture has already built one UIDvr. EXPECT_EXIT builds the second in a death-test
    // child, which must exit with code 1 and print this message.
    EXPECT_EXIT(UIDvr second, testing::ExitedWithCode(1), "UIDvr Object already exists!");
}

// The live view's controls over the video colour key, in two scripts.
class DvrScreenshotTest : public DvrTest, public testing::WithParamInterface<int> {};

TEST_P(DvrScreenshotTest, Controls)
{
    // GetParam indexes this table; only 0, 1 and 3 are instantiated.
    static const char* const kCodes[6] = {"kor", "eng", "rus", "chn", "esp", "jpn"};
    UseLanguage(GetParam());
    // GPS, voltage and SD state are fixed so that the status bar looks the same in every run of
    // the screenshot.
    g_pBbAppInst->gpsExist = 1;
    g_pBbAppInst->gpsFix = 1;
    g_pBbAppInst->dcVoltage = 127;
    g_pBbAppInst->sdMounted = 1;
    bar->Show();
    ShowLive(true);
    const char name[] = "NORMAL/20260307_090504/20260307_090504_I2.tmp";
    // OnMakeFile is called directly, so no block or ticket is needed as with report 14.
    dvr->OnMakeFile(name, sizeof name - 1);
    Drain();
    // CheckScreenshot returns an empty string on a match and the failure text otherwise.
    std::string failure = CheckScreenshot(std::string("dvr_controls_") + kCodes[GetParam()]);
    EXPECT_TRUE(failure.empty()) << failure;
    Press("button_vol_spk");
    Drain();
    failure = CheckScreenshot(std::string("dvr_volume_") + kCodes[GetParam()]);
    EXPECT_TRUE(failure.empty()) << failure;
}

INSTANTIATE_TEST_SUITE_P(Languages, DvrScreenshotTest, testing::Values(0, 1, 3));

}  // namespace
