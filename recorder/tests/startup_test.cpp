// The start-up's fatal and return rules: each case runs the daemon's core in
// a child process with one stand-in made to fail, and reads what it printed.
#include "board.h"
#include "dvr_main.h"
#include "fake_engine.h"
#include "hvbbsetup.h"
#include "sim_state.h"
#include "standin.h"
#include "temp_board.h"
#include "zvbbipc.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct StartCase {
    const char* name;
    // Picks the stand-alone configuration when no path is given to RunCore.
    bool standAlone;
    // Mounts the card (or only lists it in mtab) before the run.
    bool card;
    std::map<std::string, long> results;  // stand-ins made to answer otherwise
    std::vector<std::string> inOrder;     // texts expected in this order
    // Texts that must not appear anywhere in the output.
    std::vector<std::string> absent;
    const char* lastError;                // null: not checked
};

std::string RunCore(const zvtest::TempBoardRoot& root, const StartCase& c, const char* cfgPath = nullptr)
{
    std::string log = root.host("/core.log");
    // Flushing before the fork keeps the child from printing the parent's pending output a second
    // time.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        // Exit code 99 marks a failed redirect; the parent's check then reports it, since it
        // accepts only 0.
        if (!std::freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), STDERR_FILENO) < 0)
            _exit(99);
        std::setvbuf(stdout, nullptr, _IOLBF, 0);  // keep prints and traces in order
        for (const auto& [name, value] : c.results)
            standin::SetResult(name, value);
        // An explicit cfgPath wins; otherwise standAlone picks between the two copied
        // configurations.
        std::string cfg = cfgPath ? cfgPath
            : c.standAlone       ? "/usr/dvr_fhdvga2ch_lcd_standalone.cfg"
                                 : "/usr/dvr_fhdvga2ch_lcd_qth8200m.cfg";
        std::vector<std::string> args = {"zvdvr", "-cfg", cfg, "-runtime", "1"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The engine lives through DvrAppMain; _exit never runs its destructor.
        zvtest::FakeEngine engine;
        int status = DvrAppMain(static_cast<int>(args.size()), argv.data());
        // The cases match "LAST_ERROR=<text>\n", so the newline is part of the check.
        std::printf("EXIT=%d LAST_ERROR=%s\n", status, dvr_last_error);
        std::fflush(stdout);
        // The child always exits 0, so the core's own status is read only from the EXIT= line, and
        // the parent's check catches crashes and redirect failures.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return zvtest::ReadFile(log);
}

}  // namespace

TEST(StartUp, FatalAndReturnRules)
{
    // Most cases expect this shutdown trace; the two cases that return at once list it as absent.
    const std::string shutdown = "proc Sync check time";
    const std::vector<StartCase> cases = {
        {"GPIO failure returns at once", false, true, {{"gpio_init", -1}}, {"gpio_init"},
            {"McuInit", "DVRPCMPlayer_Open", shutdown}, nullptr},
        {"pin failure returns at once", false, true, {{"init_pin", 5}}, {"init_pin"}, {"McuInit", shutdown}, nullptr},
        {"sound player failure", false, true, {{"DVRPCMPlayer_Open", 0}},
            {"PCMPlayer create failed, will be destroy this program\n\r\n", shutdown}, {"IsMount", "ZVDVR_Create"},
            "DVRPCMPlayer_Open() error!"},
        {"storage failure in the UI setting", false, true, {{"FileManageStart", 0}},
            {"File manager start failed, will be destroy this program\n\r\n", "DVRPCMPlayer_Play 15 0 1", shutdown},
            {"ZVDVR_Create", "GSensorManageStart"}, nullptr},
        {"storage failure in the stand-alone setting goes on without storage", true, true,
            {{"FileManageStart", 0}},
            {"File manager start failed", "DVRPCMPlayer_Play 15 0 1", "ZVDVR_SetParam rec=0", "ZVDVR_Record",
                "Set READY (No Write)", "ZVDVR Auto Timeout. Exit", shutdown, "DvrSystemReboot: reboot"},
            {"fileman async start status", "ZVDVR_SetParam rec=1"}, "Auto Timeout!"},
        {"late storage failure in the stand-alone setting stops the writing before the engine starts", true, true,
            {{"FileManageGetStatusofAsyncStart", 0}},
            {"ZVDVR_SetParam rec=1", "fileman async start status (0)", "DVR FileManager Start failed, will be destroy",
                "ZVDVR_SetParam rec=0", "DvrStart(Call)", "ZVDVR_Record", "Set READY (No Write)",
                "ZVDVR Auto Timeout. Exit", shutdown},
            {"FileManageTask Started", "Set Normal  Mode"}, "Auto Timeout!"},
        {"late storage failure in the UI setting", false, true, {{"FileManageGetStatusofAsyncStart", 0}},
            {"DVR FileManager Start failed, will be destroy\n\r\n", "DVRPCMPlayer_Play 15 0 1", shutdown},
            {"DvrStart(Call)"}, nullptr},
        {"messenger failure", false, true, {{"EnmInit", 0}},
            {"E&M Messenger init failed, will be destroy this program\n\r\n", shutdown}, {"FileManageStart"},
            "EnmInit() error!"},
        {"G-sensor failure", false, true, {{"GSensorManageStart", 0}},
            {"G-Sensor manager start failed, will be destroy this program\n\r\n", shutdown}, {"GpsManageStart"},
            "GSensorManageStart() error!"},
        {"GPS failure", false, true, {{"GpsManageStart", 0}}, {"GPS manager start failed, will be destroy\n\r\n", shutdown},
            {"DvrMotionTaskStart"}, "GpsManageStart() error!"},
        {"motion task failure", false, true, {{"DvrMotionTaskStart", 0}},
            {"Motion task create failed, will be destroy\n\r\n", shutdown}, {"ZVDVR_Create"}, "DvrMotionTaskStart() error!"},
        {"engine create failure", false, true, {{"ZVDVR_Create", 0}},
            {"DvrCreate out of memory\n", "DVR create failed, will be destroy\n\r\n", shutdown},
            {"ZVDVR_SetDisplayParam", "stand-in ZVDVR_Stop"}, "DvrCreate() error!"},
        {"engine parameters failure", false, true, {{"ZVDVR_SetParam", 0}},
            {"ZVDVR_SetDisplayParam", "DvrSetParam failed, will be destroy\n\r\n", "ZVDVR_Stop 2147483647", shutdown},
            {"DvrStart(Call)"}, "DvrSetParam() error!"},
        {"display parameters failure is only printed", false, true, {{"ZVDVR_SetDisplayParam", 0}},
            {"DvrSetDisp failed, will be destroy\n\r\n", "DvrStart(Call)", "ZVDVR Auto Timeout. Exit", shutdown}, {},
            "Auto Timeout!"},
        {"engine start failure", false, true, {{"ZVDVR_Record", 0}}, {"DVR start failed, will be destroy\n\r\n", shutdown},
            {"DVRIPCStart"}, "DvrStart() error!"},
        {"IPC failure", false, true, {{"DVRIPCStart", 0}},
            {"dvr IPC start failed, will be destroy this program\n\r\n", shutdown}, {"ZVDVR Auto Timeout"},
            "DVRIPCStart() error!"},
        {"display failure in the stand-alone setting", true, false, {{"DvrDisplayInit", 0}},
            {"Display init failed!\n", shutdown, "DvrSystemReboot: reboot"}, {"BboxAppUpgrade"}, "DvrDisplayInit() error!"},
        {"LCD failure in the stand-alone setting", true, false, {{"DvrDisplayLCDOn", 0}},
            {"LCD on failed, will be destroy\n", shutdown}, {"DvrDisplayOSDInit"}, "DvrDisplayLCDOn() error!"},
        {"an installed upgrade restarts the board", true, true, {{"BboxAppUpgrade", 1}},
            {"BboxAppUpgrade", shutdown, "McuCpuReset", "DvrSystemReboot: reboot"}, {"BboxAppSensorSet", "will be destroy"},
            "BboxAppUpgrade() error!"},
    };
    // Each case gets a fresh board root and its own child process.
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        zvtest::TempBoardRoot root;
        // Copies both configuration files into the root's /usr so that either setting can be
        // chosen.
        for (const char* file : {"dvr_fhdvga2ch_lcd_qth8200m.cfg", "dvr_fhdvga2ch_lcd_standalone.cfg"})
            zvtest::WriteFile(root.host(std::string("/usr/") + file),
                zvtest::ReadFile(std::string(ZVDVR_RES_DIR) + "/" + file));
        // The storage manager is real: its failures come from the card. A
        // card listed as mounted but not the board's FAT card fails the start;
        // one below the storage reserve fails the initialisation.
        if (c.card && c.results.count("FileManageStart")) {
            // Only mtab is written and board_mount is not called.
            zvtest::WriteFile(root.host("/etc/mtab"), "/dev/mmcblk0p1 /mnt/mmc vfat rw 0 0\n");
        } else if (c.card) {
            if (c.results.count("FileManageGetStatusofAsyncStart"))
                SimCardSetCapacity(100ull << 20);
            ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
        }
        std::string out = RunCore(root, c);
        // The search resumes at the start of the last match, not past it. A missing text leaves
        // `at` unchanged, so the later texts are still checked in order.
        std::size_t at = 0;
        for (const std::string& text : c.inOrder) {
            std::size_t found = out.find(text, at);
            EXPECT_NE(found, std::string::npos) << "\"" << text << "\" missing or out of order in:\n" << out;
            if (found != std::string::npos)
                at = found;
        }
        // Absent texts are searched in the whole output, not from `at`.
        for (const std::string& text : c.absent)
            EXPECT_EQ(out.find(text), std::string::npos) << "unexpected \"" << text << "\"";
        if (c.lastError) {
            // The trailing newline keeps a longer error that starts with the same text from
            // matching.
            EXPECT_NE(out.find(std::string("LAST_ERROR=") + c.lastError + "\n"), std::string::npos) << out;
        }
        // Clears the shared setup and the IPC objects between cases.
        SetupRemoveShared();
        ZVBBIpcRemoveAll();
    }
}

// The camera update and the motion parameters go to the device of the
// channel that is the USB camera, whichever channel that is.
TEST(StartUp, UsbCameraCommandsGoToTheUsbChannelsDevice)
{
    // The USB camera is placed on channel 0 and then on channel 1.
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        zvtest::TempBoardRoot root;
        std::string cfg = zvtest::ReadFile(std::string(ZVDVR_RES_DIR) + "/dvr_fhdvga2ch_lcd_qth8200m.cfg");
        // The two camera devices differ, so the log shows which one each command reached.
        cfg += "\nvideo" + std::to_string(channel) + "uvc=1\ncamera0device=/dev/video7\ncamera1device=/dev/video1\n"
               "motionenable=1\n";
        zvtest::WriteFile(root.host("/usr/usb.cfg"), cfg);
        ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
        // No results are overridden, and the card is mounted above.
        std::string out = RunCore(root, StartCase {"usb", false, true, {}, {}, {}, nullptr}, "/usr/usb.cfg");
        std::string usb = channel == 0 ? "/dev/video7" : "/dev/video1";
        std::string other = channel == 0 ? "/dev/video1" : "/dev/video7";
        EXPECT_NE(out.find("DevUpdateViaUSB " + usb + " 3 0"), std::string::npos) << out;
        EXPECT_NE(out.find("DevUpdateViaUSB " + usb + " 11 0"), std::string::npos) << out;
        // No command may reach the device of the other channel.
        EXPECT_EQ(out.find("DevUpdateViaUSB " + other), std::string::npos) << out;
        SetupRemoveShared();
        ZVBBIpcRemoveAll();
    }
}

// Runs the shutdown in a child so that its halt and exit paths do not end the test process.
TEST(Shutdown, PowerDownCodeHaltsThroughTheMcu)
{
    zvtest::TempBoardRoot root;
    std::string log = root.host("/shutdown.log");
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), STDERR_FILENO) < 0)
            _exit(99);
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        // 98 marks a setup failure, apart from 99 for a failed redirect.
        if (SetupInit() != 0)
            _exit(98);
        DvrCfgSetDefaults();  // stand-alone setting
        // Set before DvrShutdown reads it.
        g_PowerDownCode = 0x102;
        int status = DvrShutdown();
        std::fflush(stdout);
        // Exits with DvrShutdown's status, which the parent requires to be 0.
        _exit(status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::string out = zvtest::ReadFile(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    std::size_t at = 0;
    // These steps must appear in this order; ASSERT stops at the first one that is missing.
    for (const char* text : {"gpio_set_value 156 1", "LogStop", "LogExit", "umount2 /mnt/mmc",
             "gpio_set_value 157 0", "McuPowerDown 2", "DvrSystemHalt: halt", "McuExit", "gpio_free 198", "gpio_term"}) {
        std::size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << "\"" << text << "\" missing or out of order in:\n" << out;
        at = found;
    }
    // No reboot may appear anywhere, and no sound 20 is played.
    EXPECT_EQ(out.find("reboot"), std::string::npos);
    EXPECT_EQ(out.find("DVRPCMPlayer_Play 20"), std::string::npos);
    // Checks the request the simulated board recorded.
    EXPECT_EQ(SimTakePowerRequest(), SimPowerHalt) << "the board was asked to switch off";
    SetupRemoveShared();
    ZVBBIpcRemoveAll();
}
