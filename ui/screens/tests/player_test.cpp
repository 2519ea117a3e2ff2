// The player screen against a stand-in of the player program (placed at
// "/usr/bin/zvmp" of the test board): every command it sends on 0xA004 for
// each button and report, the reports 16-24 it gets back through 0xA003,
// the program started, ended and reaped, the controls' and volume buttons'
// timers on an injected clock across the 32-bit wrap, and the magnifier.
#include "player_fixture.h"

#include <signal.h>
#include <sys/wait.h>

namespace {

using playerscreen::PlayerTest;
using playerscreen::g_now;

TEST_F(PlayerTest, PlaysTheChosenFileAndFollowsItsLengthAndPosition)
{
    Open("1.avi");
    EXPECT_TRUE(m_player->IsVisible());
    EXPECT_FALSE(m_list->IsVisible());
    const pid_t pid = UIPlayer::GetPid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(UIPlayer::GetStatus(), UIPlayer::ST_OPENED);
    // Front camera full screen; the second window off with one track.
    EXPECT_EQ(Commands(1), "3001 /mnt/mmc/NORMAL/1.avi mask 1 [0,0,480x320 on 1] [240,0,240x160 off 2]");
    EXPECT_STREQ(m_player->GetTitle()->GetText(), "NORMAL/1.avi");
    EXPECT_EQ(fake::State().hibernation, 0) << "the LCD stays on while playing";

    Reports(0x5001);  // 16
    EXPECT_EQ(UIPlayer::GetStatus(), UIPlayer::ST_PLAYING);
    EXPECT_EQ(Commands(1), "4001");
    Reports(0x5004);  // 19
    EXPECT_EQ(m_player->GetSeekBar()->GetMaxRange(), 30017u);
    EXPECT_EQ(m_player->GetSeekBar()->GetPos(), 0u);
    Advance(999);
    Advance(1);
    EXPECT_EQ(Commands(1), "4002");
    Reports(0x5005);  // 20
    EXPECT_EQ(m_player->GetSeekBar()->GetPos(), 12345u);

    // The seek bar takes no touch.
    PostTap(100, 320 - 56);
    Drain();
    Advance(1000);
    EXPECT_EQ(Commands(1), "4002");

    // Stopped by the program (17): the poll ends.
    UIPlayer::CtrlPlayer(UIPlayer::STOP, nullptr);
    EXPECT_EQ(Commands(1), "3002");
    Reports(0x5002);
    EXPECT_EQ(UIPlayer::GetStatus(), UIPlayer::ST_STOPPED);
    Advance(5000);
    EXPECT_TRUE(LogLines().size() == std::size_t(m_seen)) << "no position asked after the stop";
    // 21 (track count) changes nothing.
    RVXApp::PostEvent(GR_EVENT_TYPE_USER_NOTIFY, 21, 2, 0);
    Drain();
    EXPECT_TRUE(m_player->IsVisible());
    EXPECT_EQ(UIPlayer::GetPid(), pid);
}

// The exit and home buttons stop and end the program (reaped) and lead to
// the list and the menu; the program ending by itself (24) to the menu.
TEST_F(PlayerTest, ExitHomeAndTheProgramsEnd)
{
    // 0 exit, 1 home, 2 the program ended.
    for (int how = 0; how < 3; ++how) {
        Open("3.avi");
        Commands(1);
        const pid_t pid = UIPlayer::GetPid();
        if (how == 0)
            m_player->OnClose(nullptr);
        else if (how == 1)
            m_player->OnHome(nullptr);
        else {
            UIPlayer::CtrlPlayer(UIPlayer::QUIT, nullptr);  // as if the program quit on its own
            Commands(1);
            Reports(0x5009);
        }
        if (how < 2) {
            EXPECT_EQ(Commands(2), "3002\n3008") << how;
        }
        EXPECT_EQ(UIPlayer::GetPid(), 0) << how;
        EXPECT_TRUE(Reaped(pid)) << how;
        EXPECT_EQ(UIPlayer::GetStatus(), UIPlayer::ST_CLOSED) << how;
        EXPECT_FALSE(m_player->IsVisible()) << how;
        EXPECT_EQ(m_list->IsVisible(), how == 0) << how;
        EXPECT_EQ(m_menu->IsVisible(), how != 0) << how;
        EXPECT_TRUE(m_indicator->IsVisible()) << how;
        EXPECT_EQ(fake::State().hibernation, 60) << "the LCD's switch-off is back";
        m_menu->Hide();
        m_list->Hide();
        for (ZVBBIpcMsg stale {}; ZVBBIpcRecv(m_reports, &stale, 0);) {
        }
    }
}

TEST_F(PlayerTest, ControlsHideAfterThreeSecondsAndATouchBringsThemBack)
{
    Open("1.avi");
    Commands(1);
    Advance(2999);
    EXPECT_TRUE(Shown(UIPlayer::BTN_PAUSE));
    Advance(1);
    for (int b = UIPlayer::BTN_EXIT; b <= UIPlayer::BTN_SPK; ++b)
        EXPECT_FALSE(Shown(b)) << b;
    EXPECT_TRUE(m_indicator->IsHidden());
    EXPECT_EQ(m_player->GetSeekBar()->y, 320 - 5) << "a strip of the seek bar stays";
    EXPECT_EQ(m_player->GetTitle()->y, 0);

    PostTap(200, 150);
    Drain();
    for (int b = UIPlayer::BTN_EXIT; b <= UIPlayer::BTN_SPK; ++b)
        EXPECT_TRUE(Shown(b)) << b;
    EXPECT_FALSE(Shown(UIPlayer::BTN_VOLUP));
    EXPECT_EQ(m_player->GetSeekBar()->y, 320 - 58);
    EXPECT_EQ(m_player->GetTitle()->y, 26);
    Advance(2999);
    EXPECT_TRUE(Shown(UIPlayer::BTN_EXIT));
    Advance(1);
    EXPECT_FALSE(Shown(UIPlayer::BTN_EXIT));
}

// Volume up and down within 0..5; every press sets the speaker and saves
// the settings, also at a limit; the two buttons hide after 3 s.
TEST_F(PlayerTest, VolumeButtonsKeepTheirLimitsAndSave)
{
    Open("1.avi");
    struct Case {
        int from;
        bool up;
        int to;
    };
    const Case cases[] = {{3, true, 4}, {5, true, 5}, {1, false, 0}, {0, false, 0}, {4, true, 5}};
    for (const Case& c : cases) {
        g_pBbSetupInst->speakerVolume = c.from;
        SetupSave();
        fake::Take();
        m_player->OnSpk(nullptr);
        EXPECT_TRUE(Shown(UIPlayer::BTN_VOLUP));
        EXPECT_TRUE(Shown(UIPlayer::BTN_VOLDOWN));
        c.up ? m_player->OnVolUp(nullptr) : m_player->OnVolDown(nullptr);
        EXPECT_EQ(int(g_pBbSetupInst->speakerVolume), c.to);
        EXPECT_EQ(fake::Take(), "AudioSetVolume(0," + std::to_string(c.to * 20) + ")");
        g_pBbSetupInst->speakerVolume = 99;
        SetupLoad();
        EXPECT_EQ(int(g_pBbSetupInst->speakerVolume), c.to) << "saved";
    }
    Advance(2999);
    EXPECT_TRUE(Shown(UIPlayer::BTN_VOLUP));
    Advance(1);
    EXPECT_FALSE(Shown(UIPlayer::BTN_VOLUP));
    EXPECT_FALSE(Shown(UIPlayer::BTN_VOLDOWN));
}

// Pause and resume with their button pictures; while paused a touch opens
// the magnifier fed through the shared block, away from the finger.
TEST_F(PlayerTest, PauseMagnifierAndResume)
{
    PlayUntilPosition("1.avi");
    RVXButton* pause = m_player->GetButton(UIPlayer::BTN_PAUSE);
    auto look = [&] {
        std::string pixels;
        for (int y = pause->y + 10; y < pause->y + 43; y += 3)
            for (int x = pause->x + 10; x < pause->x + 67; x += 3)
                pixels += std::to_string(Pixel(x, y)) + ",";
        return pixels;
    };
    Drain();
    const std::string playing = look();
    m_player->OnPauseResume(nullptr);
    Drain();
    EXPECT_EQ(Commands(1), "3003");
    EXPECT_EQ(UIPlayer::GetStatus(), UIPlayer::ST_PAUSED);
    const std::string paused = look();
    EXPECT_NE(paused, playing) << "the button shows play while paused";
    Advance(5000);
    EXPECT_EQ(LogLines().size(), std::size_t(m_seen)) << "no position asked while paused";
    EXPECT_TRUE(Shown(UIPlayer::BTN_PAUSE)) << "the controls stay while paused";

    RVXApp::PostEvent(GR_EVENT_TYPE_TOUCH, 1, 100, 100);
    Drain();
    EXPECT_EQ(m_player->GetQuadrant(), 1) << "not under the finger";
    EXPECT_EQ(Commands(1), "4003 100,100 240x160 format 1");
    for (int b = 0; b < UIPlayer::kButtons; ++b)
        EXPECT_FALSE(Shown(b)) << b;
    Reports(0x5007);
    EXPECT_EQ(Pixel(360, 80), 0x07E0) << "the image in the top-right quarter";
    EXPECT_EQ(Pixel(241, 1), 0xFFFF) << "its white frame";
    EXPECT_EQ(Pixel(120, 80), Pixel(120, 240)) << "the rest is the colour key";
    EXPECT_NE(Pixel(120, 80), 0x07E0);

    // The finger moves into the magnifier's quarter: it moves on clockwise.
    RVXApp::PostEvent(GR_EVENT_TYPE_TOUCH, 3, 300, 50);
    Drain();
    EXPECT_EQ(m_player->GetQuadrant(), 2);
    EXPECT_EQ(Commands(1), "4003 300,50 240x160 format 1");
    Reports(0x5007);
    EXPECT_EQ(Pixel(360, 240), 0x07E0);
    EXPECT_NE(Pixel(360, 80), 0x07E0);
    RVXApp::PostEvent(GR_EVENT_TYPE_TOUCH, 2, 300, 50);
    Drain();
    EXPECT_TRUE(Shown(UIPlayer::BTN_PAUSE));
    EXPECT_EQ(RVXEvent::GetCapture(), nullptr);

    m_player->OnPauseResume(nullptr);
    Drain();
    EXPECT_EQ(Commands(1), "3004");
    EXPECT_EQ(UIPlayer::GetStatus(), UIPlayer::ST_RESUMED);
    EXPECT_FALSE(Shown(UIPlayer::BTN_PAUSE)) << "resuming hides the controls";
    Advance(1000);
    EXPECT_EQ(Commands(1), "4002");
    // Playing again, a touch shows the controls instead.
    RVXApp::PostEvent(GR_EVENT_TYPE_TOUCH, 1, 100, 100);
    Drain();
    EXPECT_TRUE(Shown(UIPlayer::BTN_PAUSE));
    EXPECT_EQ(look(), playing);
    EXPECT_EQ(LogLines().size(), std::size_t(m_seen));
}

// The magnifier never sits under the finger: touching its quarter moves it
// on clockwise; touching another quarter leaves it.
TEST_F(PlayerTest, MagnifierQuadrants)
{
    struct Case {
        int before;
        int x, y;
        int after;
    };
    // Quarters: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
    const Case cases[] = {{0, 0, 0, 1}, {0, 239, 159, 1}, {1, 240, 159, 2}, {2, 240, 160, 3}, {3, 239, 160, 0},
        {0, 479, 319, 0}, {1, 10, 300, 1}, {3, 0, 319, 0}};
    const int corner[4][2] = {{0, 0}, {479, 0}, {479, 319}, {0, 319}};
    for (const Case& c : cases) {
        // Walk the magnifier to its starting quarter by touching where it is.
        for (int steps = 0; steps < 4 && m_player->GetQuadrant() != c.before; ++steps)
            m_player->CheckRegion(corner[m_player->GetQuadrant()][0], corner[m_player->GetQuadrant()][1]);
        ASSERT_EQ(m_player->GetQuadrant(), c.before);
        m_player->CheckRegion(c.x, c.y);
        EXPECT_EQ(m_player->GetQuadrant(), c.after) << c.x << "," << c.y;
    }
}

// The channel button switches between the cameras by playing the file
// again with the other track; a file without the rear track tells so and
// plays the front camera.
TEST_F(PlayerTest, ChannelButtonSwitchesCamerasAndFallsBackWithoutARearTrack)
{
    const char* front = UIBase::GetThemeString("PlayerVtrack1");
    const char* rear = UIBase::GetThemeString("PlayerVtrack2");
    Open("1.avi");
    Commands(1);
    RVXButton* channel = m_player->GetButton(UIPlayer::BTN_CHANNEL);
    EXPECT_STREQ(channel->GetText(), rear) << "the button names the other camera";
    m_player->OnChannel(nullptr);  // not playing yet: nothing
    EXPECT_EQ(UIPlayer::GetVtrack(), 1u);
    Reports(0x5001);
    Commands(1);
    m_player->OnChannel(nullptr);
    EXPECT_EQ(Commands(2), "3002\n3001 /mnt/mmc/NORMAL/1.avi mask 2 [0,0,480x320 on 1] [240,0,240x160 off 2]");
    EXPECT_STREQ(channel->GetText(), front);
    EXPECT_FALSE(Shown(UIPlayer::BTN_CHANNEL));
    Reports(0x5001);
    Commands(1);
    m_player->OnChannel(nullptr);
    EXPECT_EQ(Commands(2), "3002\n3001 /mnt/mmc/NORMAL/1.avi mask 1 [0,0,480x320 on 1] [240,0,240x160 off 2]");
    EXPECT_STREQ(channel->GetText(), rear);
    Reports(0x5001);
    Commands(1);

    // The next file has the front camera only.
    m_player->OnNext(nullptr);
    EXPECT_EQ(Commands(2), "3002\n3001 /mnt/mmc/NORMAL/2.avi mask 1 [0,0,480x320 on 1] [240,0,240x160 off 2]");
    Reports(0x5001);
    Commands(1);
    m_player->OnChannel(nullptr);
    EXPECT_EQ(Commands(2), "3002\n3001 /mnt/mmc/NORMAL/2.avi mask 2 [0,0,480x320 on 1] [240,0,240x160 off 2]");
    Reports(0x5008, true);  // 23 and its notice, closed by its OK
    EXPECT_EQ(Commands(1), "3001 /mnt/mmc/NORMAL/2.avi mask 1 [0,0,480x320 on 1] [240,0,240x160 off 2]");
    EXPECT_EQ(UIPlayer::GetVtrack(), 1u);
    EXPECT_TRUE(m_player->IsVisible());
}

// A damaged or foreign file: the program refuses it, the screen tells so,
// ends the program and returns to the list.
TEST_F(PlayerTest, AFileThatCannotBePlayedLeadsBackToTheList)
{
    Open("4_cut.avi");
    EXPECT_EQ(Commands(1), "3001 /mnt/mmc/NORMAL/4_cut.avi mask 1 [0,0,480x320 on 1] [240,0,240x160 off 2]");
    const pid_t pid = UIPlayer::GetPid();
    Reports(0x5008, true);
    EXPECT_EQ(Commands(2), "3002\n3008");
    EXPECT_TRUE(Reaped(pid));
    EXPECT_TRUE(m_list->IsVisible());
    EXPECT_FALSE(m_player->IsVisible());
    // Another command's failure (a position asked too early) is no reason to leave.
    Open("1.avi");
    Commands(1);
    RVXApp::PostEvent(GR_EVENT_TYPE_USER_NOTIFY, 23, 0x4002, 0);
    Drain();
    EXPECT_TRUE(m_player->IsVisible());
}

// A path longer than the play command's 128-byte field would reach the
// program cut short, naming another file or none: it is refused here.
TEST_F(PlayerTest, APathTooLongForThePlayCommandIsRefused)
{
    const std::string name = std::string(120, 'x') + ".avi";
    zvtest::WriteFile(m_root.host("/mnt/mmc/NORMAL/" + name), "tracks=2");
    // A clock that runs on by itself: the notice closes after its 3 s.
    GsSetClock([]() -> std::uint64_t { return g_now += 50; });
    Open(name);
    Advance(1);
    GsSetClock(playerscreen::TestClock);
    EXPECT_TRUE(m_list->IsVisible());
    EXPECT_FALSE(m_player->IsVisible());
    EXPECT_EQ(UIPlayer::GetPid(), 0) << "no program started for it";
    EXPECT_TRUE(LogLines().empty());
}

// End of stream plays the next file of the list; after the last one the
// list comes back. Previous skips the folder rows.
TEST_F(PlayerTest, EndOfStreamPlaysTheNextFileThenReturnsToTheList)
{
    Open("2.avi");
    Commands(1);
    m_player->OnPrev(nullptr);
    EXPECT_EQ(Commands(2), "3002\n3001 /mnt/mmc/NORMAL/1.avi mask 1 [0,0,480x320 on 1] [240,0,240x160 off 2]");
    m_player->OnPrev(nullptr);  // only the folder SUB is before it
    m_player->OnNext(nullptr);
    EXPECT_EQ(Commands(2), "3002\n3001 /mnt/mmc/NORMAL/2.avi mask 1 [0,0,480x320 on 1] [240,0,240x160 off 2]");
    RVXApp::PostEvent(GR_EVENT_TYPE_USER_NOTIFY, 18, 0, 0);
    Drain();
    EXPECT_EQ(Commands(2), "3002\n3001 /mnt/mmc/NORMAL/3.avi mask 1 [0,0,480x320 on 1] [240,0,240x160 off 2]");
    EXPECT_STREQ(m_player->GetTitle()->GetText(), "NORMAL/3.avi");
    RVXApp::PostEvent(GR_EVENT_TYPE_USER_NOTIFY, 18, 0, 0);
    Drain();
    EXPECT_EQ(Commands(2), "3002\n3001 /mnt/mmc/NORMAL/4_cut.avi mask 1 [0,0,480x320 on 1] [240,0,240x160 off 2]");
    const pid_t pid = UIPlayer::GetPid();
    // Next on the last row changes nothing but the controls.
    m_player->OnNext(nullptr);
    EXPECT_FALSE(Shown(UIPlayer::BTN_NEXT));
    RVXApp::PostEvent(GR_EVENT_TYPE_USER_NOTIFY, 18, 0, 0);
    Drain();
    EXPECT_EQ(Commands(3), "3002\n3002\n3008");
    EXPECT_TRUE(Reaped(pid));
    EXPECT_TRUE(m_list->IsVisible());
    EXPECT_FALSE(m_player->IsVisible());
}

TEST_F(PlayerTest, CardPulledWhilePlayingEndsTheProgramAndShowsTheMenu)
{
    PlayUntilPosition("1.avi");
    const pid_t pid = UIPlayer::GetPid();
    SetCard(false);
    RVXApp::PostEvent(GR_EVENT_TYPE_USER_NOTIFY, 1, 0, 0);
    Drain();
    EXPECT_EQ(Commands(2), "3002\n3008");
    EXPECT_TRUE(Reaped(pid));
    EXPECT_EQ(UIPlayer::GetPid(), 0);
    EXPECT_TRUE(m_menu->IsVisible());
    EXPECT_FALSE(m_player->IsVisible());
    Advance(5000);
    EXPECT_EQ(LogLines().size(), std::size_t(m_seen)) << "no timer left behind";
}

// A program that dies without a word is found at the next position poll.
TEST_F(PlayerTest, AProgramThatDiesIsReapedAndTheMenuShown)
{
    PlayUntilPosition("1.avi");
    const pid_t pid = UIPlayer::GetPid();
    kill(pid, SIGKILL);
    for (int tries = 0; tries < 3000 && UIPlayer::GetPid() > 0; ++tries) {
        Advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(UIPlayer::GetPid(), 0);
    EXPECT_TRUE(Reaped(pid));
    EXPECT_TRUE(m_menu->IsVisible());
}

// Both tracks: the small picture always lies above the full-screen one,
// whichever camera fills the screen.
TEST_F(PlayerTest, PictureInPictureKeepsTheSmallPictureOnTop)
{
    for (bool reverse : {false, true}) {
        ZVMPDisplayParam display = UIPlayer::DisplayParams(3, reverse);
        const ZVMPWindow& full = display.window[reverse ? 1 : 0];
        const ZVMPWindow& small = display.window[reverse ? 0 : 1];
        EXPECT_EQ(full.width * 10000 + full.height, 480 * 10000 + 320) << reverse;
        EXPECT_EQ(small.left * 10000 + small.top, 240 * 10000 + 0) << reverse;
        EXPECT_EQ(small.width * 10000 + small.height, 240 * 10000 + 160) << reverse;
        EXPECT_TRUE(full.enable && small.enable) << reverse;
        EXPECT_GT(small.order, full.order) << reverse;
        EXPECT_EQ(display.device, 0);
    }
    for (unsigned mask : {1u, 2u}) {
        ZVMPDisplayParam display = UIPlayer::DisplayParams(mask, true);
        EXPECT_EQ(display.window[0].width, 480) << "one track fills the screen";
        EXPECT_EQ(display.window[1].enable, 0);
    }
}

TEST_F(PlayerTest, ASecondPlayerEndsTheProgram)
{
    EXPECT_EXIT(UIPlayer second, testing::ExitedWithCode(1), "UIPlayer Object already exists!");
}

}  // namespace
