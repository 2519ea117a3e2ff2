// The zvdvr program as a whole, in a temporary board root: start-up
// failures, the UI setting without a card, the run time, and SIGTERM.
#include "board.h"
#include "hvbbsetup.h"
#include "temp_board.h"
#include "zvbb_msg.h"
#include "zvbbipc.h"
#include "zvdvr_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zvtest::ZvdvrProcess;

bool Has(const std::string& out, const std::string& text)
{
    // True when `text` occurs anywhere in the captured output; the tests use it both for lines the
    // recorder must print and for steps it must not have reached.
    return out.find(text) != std::string::npos;
}

int Count(const std::string& out, const std::string& text)
{
    int n = 0;
    // Each search resumes one character past the previous match, so overlapping matches count
    // separately: "aa" in "aaa" gives 2.
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
        ++n;
    return n;
}

// Each test starts a real zvdvr process inside its own temporary board root and checks its output
// and what it left on the UI channel; TearDown clears shared setup and IPC objects so the next
// test starts without them.
class ProcessTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The test's board root is selected before the shared setup and the IPC objects are
        // removed.
        m_root.select();
        SetupRemoveShared();
        ZVBBIpcRemoveAll();
    }
    void InstallCfg(const char* file)
    {
        zvtest::WriteFile(m_root.host(std::string("/usr/") + file),
            zvtest::ReadFile(std::string(ZVDVR_RES_DIR) + "/" + file));
    }
    // Mounts the board's card: the mount table lists it and it reports FAT.
    void InsertCard() { ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0); }
    // The reports the recorder left on the UI channel, in order.
    std::vector<std::int32_t> UiReports()
    {
        std::vector<std::int32_t> ids;
        // The UI channel is drained in order, waiting up to 100 per receive; the loop ends at the
        // first failed receive or when no handle was created.
        ZVBBIpcHandle ui = ZVBBIpcCreate(ZVBB_KEY_UI);
        ZVBBIpcMsg record{};
        while (ui && ZVBBIpcRecv(ui, &record, 100))
            ids.push_back(record.id);
        ZVBBIpcDestroy(ui);
        return ids;
    }
    // A negative status stands for a wait that returned no status; only a normal exit with code 0
    // passes, so a process ended by a signal fails here.
    static bool NormalExit(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

    zvtest::TempBoardRoot m_root;
};

}  // namespace

TEST_F(ProcessTest, WithoutArgumentsTheMissingSettingsStoreIsTheFirstFailure)
{
    // Without /mnt/userdata the settings store cannot be opened, which must be the first failure
    // reported.
    std::filesystem::remove_all(m_root.host("/mnt/userdata"));
    ZvdvrProcess zvdvr(m_root, {});
    int status = zvdvr.wait();
    std::string out = zvdvr.output();
    EXPECT_TRUE(NormalExit(status)) << out;
    EXPECT_TRUE(Has(out, "DVR Application\n"));
    EXPECT_TRUE(Has(out, "Setup init failed\n")) << out;
    EXPECT_FALSE(Has(out, "DVR Cfg")) << "no configuration is read without -cfg";
    EXPECT_FALSE(Has(out, "gpio_init"));
    EXPECT_FALSE(Has(out, "proc Sync check time"));
    // Even this earliest failure leaves exactly one exit report for the UI.
    EXPECT_EQ(UiReports(), std::vector<std::int32_t>{ZVBB_UI_DVR_EXIT});
}

TEST_F(ProcessTest, CommandLineAndConfigurationFailuresReturnWithoutShutdown)
{
    // The section header is not the one the parser expects, so parsing fails before any setting is
    // read.
    zvtest::WriteFile(m_root.host("/usr/bad.cfg"), "[Something Else]\nrecstart=0\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> texts;  // in this order
    };
    const std::vector<Case> cases = {
        {{"-cfg", "/usr/bad.cfg"}, {"Invalid DVR Configuration File\n", "parse_cfg failed\n"}},
        {{"-cfg", "/usr/none.cfg"}, {"parse_cfg configuration file open failed (/usr/none.cfg)\n", "parse_cfg failed\n"}},
        {{"-h"}, {"Usage : zvdvr [option] [value] ...\n", "-cfg\tset dvr configuration file path", "parse_arg failed\n"}},
        {{"-cfg"}, {"Usage : zvdvr", "parse_arg failed\n"}},
    };
    for (const Case& c : cases) {
        // Labels each case by its arguments, e.g. "-cfg /usr/bad.cfg" or "-h".
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        ZvdvrProcess zvdvr(m_root, c.args);
        int status = zvdvr.wait();
        std::string out = zvdvr.output();
        EXPECT_TRUE(NormalExit(status)) << out;
        std::size_t at = 0;
        for (const std::string& text : c.texts) {
            // The search starts at the previous match, so texts must appear in the listed order; a
            // missing text leaves `at` unchanged and the later texts are still checked.
            std::size_t found = out.find(text, at);
            EXPECT_NE(found, std::string::npos) << "\"" << text << "\" missing or out of order in:\n" << out;
            if (found != std::string::npos)
                at = found;
        }
        // Argument and configuration failures come before setup, GPIO and the shutdown sequence,
        // so none of their output may appear.
        EXPECT_FALSE(Has(out, "Setup init failed"));
        EXPECT_FALSE(Has(out, "gpio_init"));
        EXPECT_FALSE(Has(out, "proc Sync check time")) << "no shutdown sequence";
        EXPECT_EQ(UiReports(), std::vector<std::int32_t>{ZVBB_UI_DVR_EXIT});
    }
}

TEST_F(ProcessTest, UiSettingWithoutCardWarnsAndShutsDown)
{
    InstallCfg("dvr_fhd1ch_lcd_qth8200m.cfg");
    // No card is mounted in this test, so start-up stops at the card check.
    ZvdvrProcess zvdvr(m_root, {"-cfg", "/usr/dvr_fhd1ch_lcd_qth8200m.cfg"});
    int status = zvdvr.wait();
    std::string out = zvdvr.output();
    EXPECT_TRUE(NormalExit(status)) << out;
    EXPECT_TRUE(Has(out, "DVR Cfg Use Internal FB ctrl : 0\n"));
    EXPECT_TRUE(Has(out, "stand-in DVRPCMPlayer_Play 15 0 0")) << out;
    EXPECT_TRUE(Has(out, "proc Sync check time")) << "the shutdown sequence runs";
    // Nothing after the card check was started.
    for (const char* absent : {"DVRMessageCreate", "FileManageStart", "DvrSetParam", "DvrDisplayInit", "DvrStart",
             "gpio_set_value 156", "reboot"})
        EXPECT_FALSE(Has(out, absent)) << absent;
    EXPECT_TRUE(Has(out, "stand-in LogExit"));
    EXPECT_EQ(UiReports(), std::vector<std::int32_t>{ZVBB_UI_DVR_EXIT});
}

TEST_F(ProcessTest, RunTimeEndsARecordingRunInTheUiSetting)
{
    InstallCfg("dvr_fhdvga2ch_lcd_qth8200m.cfg");
    InsertCard();
    // -runtime 1 makes the recorder stop by itself, so wait() returns without a signal.
    ZvdvrProcess zvdvr(m_root, {"-cfg", "/usr/dvr_fhdvga2ch_lcd_qth8200m.cfg", "-runtime", "1"});
    int status = zvdvr.wait();
    std::string out = zvdvr.output();
    EXPECT_TRUE(NormalExit(status)) << out;
    EXPECT_TRUE(Has(out, "zvdvr run time (1) : for debugging ( auto stop at time )\n"));
    const char* inOrder[] = {"stand-in DVRPCMPlayer_Play 4 0 1", "/mnt/mmc/NORMAL created\n",
        "proc FileManageStart check time", "proc DvrCreate check time", "DvrSetParam rec=1",
        "fileman async start status (1)\n", "DvrStart(Call)", "DvrStart result(1)", "proc DvrStart check time",
        "Set Normal  Mode", "DVRModeLED 0", "DVRIPCStart",
        "LogPut Recording Start", "DVRIPCToUISend 0x1101", "proc BboxAppAgingCommanderStart check time",
        "ZVDVR Auto Timeout. Exit\n", "DVRIPCStop", "DvrStop flush(2147483647)", "proc DvrStop check time",
        "proc DvrDestroy check time", "proc Sync check time", "stand-in LogExit", "DVRPCMPlayer_Close"};
    std::size_t at = 0;
    // ASSERT stops at the first step that is missing or out of order, so the failure message names
    // the earliest broken step.
    for (const char* text : inOrder) {
        std::size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << "\"" << text << "\" missing or out of order in:\n" << out;
        at = found;
    }
    EXPECT_FALSE(Has(out, "DvrDisplayInit")) << "bbui owns the screen in the UI setting";
    EXPECT_FALSE(Has(out, "reboot"));
    EXPECT_EQ(UiReports(), std::vector<std::int32_t>{ZVBB_UI_DVR_EXIT});
}

TEST_F(ProcessTest, TerminateSignalEndsTheLoopInOrderAndASecondOneIsIgnored)
{
    InstallCfg("dvr_fhdvga2ch_lcd_standalone.cfg");
    ZvdvrProcess zvdvr(m_root, {"-cfg", "/usr/dvr_fhdvga2ch_lcd_standalone.cfg"});
    // Waiting for this line gives the recorder time to finish its start-up before the first
    // SIGTERM is sent.
    ASSERT_TRUE(zvdvr.waitForOutput("proc BboxAppAgingCommanderStart check time")) << zvdvr.output();
    ASSERT_EQ(kill(zvdvr.pid(), SIGTERM), 0);
    ASSERT_TRUE(zvdvr.waitForOutput("received Terminate signal (15)\n")) << zvdvr.output();
    // The return value is ignored because the process may already be gone; the count check below
    // shows that a second signal, if delivered, is not handled again.
    kill(zvdvr.pid(), SIGTERM);  // may already have ended
    int status = zvdvr.wait();
    std::string out = zvdvr.output();
    EXPECT_TRUE(NormalExit(status)) << out;
    EXPECT_EQ(Count(out, "received Terminate signal (15)"), 1) << out;
    std::size_t at = 0;
    // In the stand-alone setting the orderly stop goes on past the sync to unmount the card, reset
    // the MCU and reboot; each step is matched in order.
    for (const char* text : {"received Terminate signal (15)\n", "DVR received signal.. will be destroy\n",
             "LogPut Recording Error", "gpio_set_value 156 1", "DVRIPCStop", "proc DvrStop check time",
             "proc Sync check time", "DvrDisplayDeInit", "umount2 /mnt/mmc", "gpio_set_value 157 0",
             "DVRPCMPlayer_Play 20 1 1", "McuCpuReset", "DvrSystemReboot: reboot", "DVRPCMPlayer_Close"}) {
        std::size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << "\"" << text << "\" missing or out of order in:\n" << out;
        at = found;
    }
    // Stand-alone without a card: preview-only, so nothing records.
    EXPECT_TRUE(Has(out, "DvrSetParam rec=0"));
    EXPECT_TRUE(Has(out, "Set READY (No Write)"));
    EXPECT_FALSE(Has(out, "FileManageStart "));
    EXPECT_EQ(UiReports(), std::vector<std::int32_t>{ZVBB_UI_DVR_EXIT});
}
