// The recorder program on a simulated board, driven through its channels:
// in the UI setting by the bbui stand-in (start, stop, display, parking,
// microphone, exit, and the reports they cause); in the stand-alone
// setting by the SD monitor's card notices and the board's inputs.
#include "board.h"
#include "board_sounds.h"
#include "dvr_message.h"
#include "hvbbsetup.h"
#include "process_wait.h"
#include "sim_state.h"
#include "temp_board.h"
#include "ui_standin.h"
#include "zvdvr_process.h"
#include "zvbbipc.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;
using zvtest::UiStandIn;

class UiLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* cfg : {"dvr_fhdvga2ch_lcd_qth8200m.cfg", "dvr_fhdvga2ch_lcd_standalone.cfg"})
            zvtest::WriteFile(m_root.host(std::string("/usr/") + cfg),
                zvtest::ReadFile(std::string(ZVDVR_RES_DIR) + "/" + cfg));
        SimCardInsert();
        ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", MS_DIRSYNC, nullptr), 0);
        SimGpioDriveInput(201, 1);
        SimGpioDriveInput(29, 1);
        SimGpioDriveInput(198, 0);
        ASSERT_TRUE(zvtest::InstallBoardSounds(m_root));
    }
    void TearDown() override
    {
        zvtest::RemoveBoardSounds();
        m_root.select();
        SetupRemoveShared();
        ZVBBIpcRemoveAll();
    }
    zvtest::TempBoardRoot m_root;
};


}  // namespace

TEST_F(UiLinkTest, StandInDrivesTheRecorderAndReceivesItsReports)
{
    UiStandIn ui;
    ASSERT_TRUE(ui.ok());
    zvtest::ZvdvrProcess zvdvr(m_root, {"-cfg", "/usr/dvr_fhdvga2ch_lcd_qth8200m.cfg"});
    ASSERT_TRUE(ui.WaitFor(ZVBB_UI_REC_START, 20000)) << zvdvr.output();

    ASSERT_TRUE(ui.Send(UiStandIn::Stop));
    ASSERT_TRUE(ui.WaitFor(ZVBB_UI_REC_STOP, 5000)) << zvdvr.output();
    ASSERT_TRUE(ui.Send(UiStandIn::Start));
    ASSERT_TRUE(ui.WaitFor(ZVBB_UI_REC_START, 5000)) << zvdvr.output();

    // The windows are taken (what the loop does with them is the loop's
    // table; the record's check is the IPC task's).
    const std::int32_t windows[10] = {0, 8, 16, 320, 240, 0, 336, 16, 136, 104};
    ASSERT_TRUE(ui.Send(UiStandIn::DisplaySet, windows, sizeof windows));

    ASSERT_TRUE(ui.Send(UiStandIn::ParkingIn));
    ASSERT_TRUE(ui.WaitFor(ZVBB_UI_PARKING_IN, 5000)) << zvdvr.output();
    ASSERT_TRUE(ui.Send(UiStandIn::ParkingOut));
    ZVBBIpcMsg report {};
    ASSERT_TRUE(ui.WaitFor(ZVBB_UI_PARKING_OUT, 5000, &report)) << zvdvr.output();
    EXPECT_EQ(report.id, 280);
    EXPECT_EQ(UiStandIn::EventNumber(report.id), 10);

    // The microphone setting changes in the shared record; bbui saves it.
    ASSERT_TRUE(ui.Send(UiStandIn::MicOff));
    ASSERT_TRUE(ui.WaitFor(ZVBB_UI_SETUP_CHANGED, 5000)) << zvdvr.output();
    ASSERT_TRUE(ui.Send(UiStandIn::MicOn));
    ASSERT_TRUE(ui.WaitFor(ZVBB_UI_SETUP_CHANGED, 5000)) << zvdvr.output();

    // A record the recorder refuses changes nothing and the link goes on.
    ASSERT_TRUE(ui.SendId(ZVBB_DVR_STOP, "x", 1));
    ASSERT_TRUE(zvdvr.waitForOutput("DVRIPCTask refused message(F1002): data length 1\n", 5s));
    ASSERT_TRUE(ui.Send(UiStandIn::Exit));
    ASSERT_TRUE(ui.WaitFor(ZVBB_UI_DVR_EXIT, 15000)) << zvdvr.output();
    int status = zvdvr.wait(15s);
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << zvdvr.output();

    // Every report bbui was sent is one it knows, and the stop came once.
    int stops = 0;
    for (int id : ui.reportIds()) {
        EXPECT_GT(UiStandIn::EventNumber(id), 2) << std::hex << id;
        stops += id == ZVBB_UI_REC_STOP;
    }
    EXPECT_EQ(stops, 1);
    std::string out = zvdvr.output();
    EXPECT_NE(out.find("DVRIPCTask received DVR STOP message\n"), std::string::npos);
    EXPECT_NE(out.find("DVRIPCTask received DVR START message\n"), std::string::npos);
    EXPECT_EQ(out.find("DVRIPCTask refused message(1005)"), std::string::npos);
}

// The SD monitor's notices reach the recorder in the stand-alone setting:
// a pulled card stops the recording and ends the daemon, which restarts
// the board (power is present).
TEST_F(UiLinkTest, CardRemovedNoticeEndsTheStandAloneRecorder)
{
    zvtest::ZvdvrProcess zvdvr(m_root, {"-cfg", "/usr/dvr_fhdvga2ch_lcd_standalone.cfg"});
    ASSERT_TRUE(zvdvr.waitForOutput("DVRIPCTask Started\n", 20s)) << zvdvr.output();
    pid_t monitor = fork();
    if (monitor == 0) {
        execl(DEV_CONTROL_BINARY, "dev_control", "-key", "a000", static_cast<char*>(nullptr));
        _exit(98);
    }
    ASSERT_TRUE(zvtest::WaitUntilAsleep(monitor)) << "the monitor takes the slot's first look";
    SimCardRemove();
    int status = zvdvr.wait(30s);
    kill(monitor, SIGQUIT);
    waitpid(monitor, nullptr, 0);
    std::string out = zvdvr.output();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status)) << out;
    std::size_t at = 0;
    for (const char* text : {"device LogPut Remove MMC/SD card", "device LogStop", "stop direct msg received",
             "exit msg received", "proc Sync check time", "McuCpuReset", "DvrSystemReboot: reboot"}) {
        std::size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << "\"" << text << "\" missing or out of order in:\n" << out;
        at = found;
    }
    EXPECT_FALSE(SimCardState().mounted);
}

// Stand-alone: LED 0 shows recording and blinks while an event records;
// button 1 starts a manual recording.
TEST_F(UiLinkTest, StandAloneLedsAndButtons)
{
    UiStandIn tool;  // a test tool on the command channel (aging commands)
    // A fresh card: the recorder makes the manual recordings' folder too.
    zvtest::ZvdvrProcess zvdvr(m_root, {"-cfg", "/usr/dvr_fhdvga2ch_lcd_standalone.cfg"});
    // Aging commands before the commander has its queue are dropped (its
    // start is the last step of start-up, after the command channel's).
    ASSERT_TRUE(zvdvr.waitForOutput("proc BboxAppAgingCommanderStart check time", 20s)) << zvdvr.output();
    EXPECT_EQ(SimGpioLevel(19), 0) << "LED 0 lit while recording";

    const std::int32_t event = DVR_EVENT;
    ASSERT_TRUE(tool.SendId(ZVBB_DVR_AGING_CMD, &event, 4));
    ASSERT_TRUE(zvdvr.waitForOutput("event msg received", 30s)) << zvdvr.output();
    int changes = 0;
    int last = SimGpioLevel(19);
    for (int i = 0; i < 150; ++i) {
        std::this_thread::sleep_for(10ms);
        int now = SimGpioLevel(19);
        changes += now != last;
        last = now;
    }
    EXPECT_GE(changes, 2) << "LED 0 blinks 500 ms / 500 ms during the event";
    EXPECT_NE(zvdvr.output().find("device DVRModeLED 1"), std::string::npos);

    // Button 1: a manual recording, whose file appears on the card.
    SimInjectKey(3, 1);
    SimInjectKey(3, 0);
    ASSERT_TRUE(zvdvr.waitForOutput("Really DVR_USER_REC_START msg", 30s)) << zvdvr.output();

    bool manualFile = false;
    for (int i = 0; i < 300 && !manualFile; ++i) {
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(m_root.host("/.sim/card/MANUAL"), ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            manualFile = manualFile || it->is_regular_file();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(manualFile) << zvdvr.output();
    EXPECT_EQ(zvdvr.output().find("unknown msg received"), std::string::npos) << zvdvr.output();
}
