// Start-up of the recorder daemon: command line, configuration, devices,
// storage, sensors and engine, in a fixed order; then the main loop and the
// shutdown sequence.
#include "app_blackbox.h"
#include "app_gpio.h"
#include "app_system.h"
#include "app_upgrade.h"
#include "app_util.h"
#include "dvr_button.h"
#include "dvr_camera.h"
#include "dvr_enm.h"
#include "dvr_fileman.h"
#include "dvr_gps.h"
#include "dvr_gsensor.h"
#include "dvr_ipc.h"
#include "dvr_ldws.h"
#include "dvr_led.h"
#include "dvr_log.h"
#include "dvr_main.h"
#include "dvr_mcu.h"
#include "dvr_motion.h"
#include "dvr_orb_update.h"
#include "dvr_signal.h"
#include "dvr_time.h"
#include "dvr_transfer.h"
#include "hvbbsetup.h"
#include "zvbb_msg.h"

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

DVR_MSG_HANDLE hMsg = nullptr;
DVR_HANDLE hDvr = nullptr;
DVRDSP_HANDLE hDsp = nullptr;
DVRPCM_HANDLE pcmplayer = nullptr;
volatile int brun = 1;
int g_prev_start = 0;
char dvr_last_error[DVR_LAST_ERROR_SIZE];
long g_RunTime = 0;
char g_cfgpath[DVR_CFG_PATH_SIZE];
int g_hascfg = 0;
char g_topdir[DVR_CFG_PATH_SIZE];
unsigned char* g_RecvBuffer = nullptr;
DvrDisplayParam g_DispParam;
DvrRecParam g_RecParam;
DvrMediaParam g_MediaParam;
int g_PowerDownCode = 0;
int g_DevWidth = 0;
int g_DevHeight = 0;

namespace {

enum { GPIO_DC_DETECT = 198, GPIO_PWR_EN = 157, GPIO_CHG_OFF = 156, GPIO_ACC = 201, GPIO_TVOUT = 29 };

// Handed to the file manager by DvrFillFileManInfo. Only the first three entries are nonzero, and
// they add up to 100.
const int kStorageRatio[7] = {60, 25, 15, 0, 0, 0, 0};
// Process id of the card monitor. 0 means none was started, and DvrShutdown signals it only when
// the value is positive.
pid_t g_sdmonitor = 0;
// Shared by CheckTime: each call prints the time since g_mark was last set, then moves the mark to
// now.
long g_mark = 0;

void CheckTime(const char* step)
{
    long now = DVRGetmsTime();
    std::printf("proc %s check time (%d)ms\n", step, static_cast<int>(DVRmsSince(now, g_mark)));
    g_mark = now;
}

void PrintUsage()
{
    std::printf("Usage : zvdvr [option] [value] ...\n");
    std::printf("-cfg\tset dvr configuration file path(ex:zvdvr -cfg /usr/dvr_hd2ch_lcd.cfg)\n");
}

// A failed play is only printed, and start-up or shutdown goes on.
void PlayChecked(int index, int stop, int wait)
{
    if (!DVRPCMPlayer_Play(pcmplayer, index, stop, wait))
        std::printf("PCMPlayer play failed, will be destroy this program\n\r\n");
}

}  // namespace

// A backupLimit of 0 selects DVR_BACKUP_LIMIT_DEFAULT, and each backup folder holds 30 files.
void DvrFillFileManInfo(FileManInfo* info)
{
    const DvrCfg& c = g_DvrCfg;
    info->root = g_topdir;
    info->ratio = kStorageRatio;
    info->channels = c.videoChannels;
    info->backupPath = c.backupPath;
    info->backupLimit = c.backupLimit ? c.backupLimit : static_cast<std::uint64_t>(DVR_BACKUP_LIMIT_DEFAULT);
    info->backupFilesPerFolder = 30;
}

namespace {

// The loop is bounded by both videoChannels and DVR_CFG_CHANNELS, so a larger channel count never
// reads past the arrays.
bool AnyUsbCamera()
{
    for (int i = 0; i < g_DvrCfg.videoChannels && i < DVR_CFG_CHANNELS; ++i)
        if (g_DvrCfg.videoUvc[i])
            return true;
    return false;
}

// Sends one USB camera command to the device of every channel that is a USB
// camera.
void ToUsbCameras(int command, void* data)
{
    for (int i = 0; i < g_DvrCfg.videoChannels && i < DVR_CFG_CHANNELS; ++i)
        if (g_DvrCfg.videoUvc[i])
            DevUpdateViaUSB(g_DvrCfg.cameraDevice[i], command, 0, data);
}

// A storage start that failed leaves preview-only mode: no manager half
// set, and an engine that writes nothing.
void EnterPreviewOnly()
{
    // Setting g_prev_start makes the later storage steps (the async check and the recover start)
    // skip. startWrite 0 reaches the engine through the next DvrSetParam.
    FileManageStop();
    g_prev_start = 1;
    g_RecParam.startWrite = 0;
    BboxAppModeControl(2048);
}

// The reason of a fatal step: the first text on the console, the second kept.
void Fatal(const char* text, const char* reason)
{
    std::printf("%s", text);
    DvrSetLastError("%s", reason);
}

// Brings up the stand-alone screen; false after a fatal failure.
bool DisplayStart()
{
    // With both displays off, the LCD and TV are switched off and true is returned with no OSD and
    // a screen size left at 0 by 0. A displayType other than LCD, NTSC or PAL turns the LCD off,
    // turns no TV on and still reads the TV size.
    const DvrCfg& c = g_DvrCfg;
    hDsp = DvrDisplayInit();
    if (!hDsp) {
        Fatal("Display init failed!\n", "DvrDisplayInit() error!");
        return false;
    }
    if (!c.displayOn[0] && !c.displayOn[1]) {
        if (!DvrDisplayLCDOff(hDsp, 0)) {
            Fatal("OSD Init failed, will be destroy\n", "DvrDisplayLCDOff() error!");
            return false;
        }
        if (!DvrDisplayTVOff(hDsp)) {
            Fatal("OSD Init failed, will be destroy\n", "DvrDisplayTVOff() error!");
            return false;
        }
        return true;
    }
    if (std::strcmp(c.displayType, "LCD") == 0) {
        if (!DvrDisplayLCDOn(hDsp)) {
            Fatal("LCD on failed, will be destroy\n", "DvrDisplayLCDOn() error!");
            return false;
        }
        DvrDisplayGetLCDSize(hDsp, &g_DevWidth, &g_DevHeight);
    } else {
        if (!DvrDisplayLCDOff(hDsp, 0)) {
            Fatal("LCD off failed, will be destroy\n", "DvrDisplayLCDOff() error!");
            return false;
        }
        if (std::strcmp(c.displayType, "NTSC") == 0 && !DvrDisplayTVOn(hDsp, 1)) {
            Fatal("NTSC TV on failed, will be destroy\n", "DvrDisplayTVOn() error!");
            return false;
        }
        if (std::strcmp(c.displayType, "PAL") == 0 && !DvrDisplayTVOn(hDsp, 2)) {
            Fatal("PAL LCD off failed, will be destroy\n", "DvrDisplayTVOn() error!");
            return false;
        }
        DvrDisplayGetTVSize(hDsp, &g_DevWidth, &g_DevHeight);
    }
    if (!DvrDisplayOSDInit(hDsp)) {
        Fatal("OSD Init failed, will be destroy\n", "DvrDisplayOSDInit() error!");
        return false;
    }
    return true;
}

void ApplyAudioSettings()
{
    // voiceRecording 0 mutes and any other value unmutes. The volume is scaled by 20, so a setting
    // of 3 gives 60.
    SetAlsaMute(2, g_pBbSetupInst->voiceRecording ? 0 : 1);
    SetAlsaVolume(0, g_pBbSetupInst->speakerVolume * 20);
}

enum class Start { Run, Shutdown, Return };

// Steps 13 to 37 of the start-up, once the card check is done.
Start StartServices(bool standAlone)
{
    // Return means the queue was never created, and the caller returns without the shutdown
    // sequence. Shutdown means services may be running and DvrShutdown must stop them. Run hands
    // control to the main loop.
    const DvrCfg& c = g_DvrCfg;
    g_mark = DVRGetmsTime();
    hMsg = DVRMessageCreate(DVR_MSG_COUNT, DVR_MSG_SIZE);
    if (!hMsg) {
        std::printf("Message queue create failed, will be destroy this program\n\r\n");
        return Start::Return;
    }
    // On failure the queue is destroyed and cleared here, before the shutdown sequence runs.
    g_RecvBuffer = static_cast<unsigned char*>(g_try_malloc0(DVR_MSG_SIZE));
    if (!g_RecvBuffer) {
        DVRMessageDestroy(hMsg);
        hMsg = nullptr;
        Fatal("Message queue create failed, will be destroy this program\n\r\n", "g_malloc() error!");
        return Start::Shutdown;
    }
    if (c.subRec)
        DVRTransferStart();
    if (!EnmInit()) {
        Fatal("E&M Messenger init failed, will be destroy this program\n\r\n", "EnmInit() error!");
        return Start::Shutdown;
    }
    if (!g_prev_start) {
        FileManInfo info{};
        DvrFillFileManInfo(&info);
        // In stand-alone mode, a failed storage start leaves the daemon running in preview-only
        // mode; in any other mode it ends the start-up.
        if (!FileManageStart(hMsg, &info, 1)) {
            std::printf("File manager start failed, will be destroy this program\n\r\n");
            PlayChecked(15, 0, 1);
            if (!standAlone)
                return Start::Shutdown;
            EnterPreviewOnly();
        }
        CheckTime("FileManageStart");
    }
    if (AnyUsbCamera()) {
        // The update image is sent twice to every USB camera, first from /root and then from the
        // card's top directory.
        ToUsbCameras(3, const_cast<char*>("/root/COMMON_AP_ORB.bin"));
        char onCard[DVR_CFG_PATH_SIZE + 32];
        std::snprintf(onCard, sizeof onCard, "%s/COMMON_AP_ORB.bin", g_topdir);
        ToUsbCameras(3, onCard);
    }
    // Only stand-alone mode brings up its own screen. Otherwise hDsp stays null and the OSD steps
    // below are skipped.
    if (standAlone && !DisplayStart())
        return Start::Shutdown;
    CheckTime("Start ETC");
    if (hDsp) {
        DvrRect screen{0, 0, g_DevWidth, g_DevHeight};
        DvrDisplayOSDBlack(hDsp, &screen);
        DvrRect box{10, 2, 310, 40};
        DvrTextRequest text{DVR_COLOR_WHITE, DVR_COLOR_KEY, "BlackBox initializing..."};
        DvrDisplayOSDText(hDsp, &box, &text);
    }
    if (standAlone && BboxAppUpgrade()) {
        DvrSetLastError("BboxAppUpgrade() error!");
        return Start::Shutdown;
    }
    BboxAppSensorSet();
    if (standAlone)
        DVRInitButton(hMsg);
    DVRParkingcheckStart();
    DVRInitLED();
    BboxAppResouceInit();
    CheckTime("Start ETC 2");
    if (!GSensorManageStart(hMsg)) {
        Fatal("G-Sensor manager start failed, will be destroy this program\n\r\n", "GSensorManageStart() error!");
        return Start::Shutdown;
    }
    CheckTime("GSensorManageStart");
    if (!GpsManageStart(hMsg)) {
        Fatal("GPS manager start failed, will be destroy\n\r\n", "GpsManageStart() error!");
        return Start::Shutdown;
    }
    CheckTime("GpsManageStart");
    OEM_APP_Printf("g_mdenable(%d)", c.motionEnable);
    if (c.motionEnable) {
        if (!DvrMotionTaskStart(hMsg)) {
            Fatal("Motion task create failed, will be destroy\n\r\n", "DvrMotionTaskStart() error!");
            return Start::Shutdown;
        }
        if (AnyUsbCamera()) {
            unsigned char motion[4] = {1, 0, 2, 127};
            ToUsbCameras(11, motion);
        }
    }
    CheckTime("DvrMotionStart");
    hDvr = DvrCreate(hMsg);
    if (!hDvr) {
        Fatal("DVR create failed, will be destroy\n\r\n", "DvrCreate() error!");
        return Start::Shutdown;
    }
    CheckTime("DvrCreate");
    // Each record is zeroed before it is filled, so fields the init functions leave out (the
    // process area, channels above 0, the sub streams) reach the engine as 0.
    std::memset(&g_DispParam, 0, sizeof g_DispParam);
    dvr_display_param_init(&g_DispParam);
    if (!DvrSetDisp(hDvr, &g_DispParam))
        std::printf("DvrSetDisp failed, will be destroy\n\r\n");
    std::memset(&g_RecParam, 0, sizeof g_RecParam);
    std::memset(&g_MediaParam, 0, sizeof g_MediaParam);
    dvr_rec_param_init(&g_RecParam);
    dvr_media_param_init(&g_MediaParam);
    // This repeats the USB rule for every channel up to DVR_CFG_CHANNELS, not only the first four.
    for (int i = 0; i < DVR_CFG_CHANNELS; ++i)
        if (c.videoUvc[i])
            g_RecParam.motionChannel[i] = 0;
    if (!DvrSetParam(hDvr, &g_RecParam, &g_MediaParam)) {
        Fatal("DvrSetParam failed, will be destroy\n\r\n", "DvrSetParam() error!");
        return Start::Shutdown;
    }
    CheckTime("DvrSetparam");
    DvrSetFpsPreviewToStreaming(15);
    if (c.audioExtProc)
        DvrSetAudioExtTrans(hDvr, 1);
    // The storage manager starts asynchronously, and its result is checked only here, after the
    // engine already holds parameters that may ask for writing.
    if (!g_prev_start && !FileManageGetStatusofAsyncStart()) {
        std::printf("DVR FileManager Start failed, will be destroy\n\r\n");
        PlayChecked(15, 0, 1);
        if (!standAlone)
            return Start::Shutdown;
        // The engine was told to write before the storage start ended: it
        // learns that it may not before it starts.
        EnterPreviewOnly();
        if (!DvrSetParam(hDvr, &g_RecParam, &g_MediaParam)) {
            Fatal("DvrSetParam failed, will be destroy\n\r\n", "DvrSetParam() error!");
            return Start::Shutdown;
        }
    }
    if (!g_prev_start)
        FileManageRecoverStart();
    // A fixed pause of 1750 ms comes before DvrStart.
    g_usleep(1750 * 1000);
    OEM_APP_Printf("DvrStart(Call)");
    if (!DvrStart(hDvr)) {
        Fatal("DVR start failed, will be destroy\n\r\n", "DvrStart() error!");
        return Start::Shutdown;
    }
    CheckTime("DvrStart");
    BBoxAppSetMsgReady(1);
    // Recording needs startWrite to be exactly 1 and storage to be present. Preview-only mode or a
    // startWrite of 0 takes the other branch, which sets dvrMode and osdStatus to 0.
    bool recording = g_RecParam.startWrite == 1 && !g_prev_start;
    if (recording) {
        BboxAppModeControl(2);
        g_pBbAppInst->dvrMode = 1;
        g_pBbAppInst->osdStatus = 2;
    } else {
        BboxAppModeControl(4096);
        g_pBbAppInst->dvrMode = 0;
        g_pBbAppInst->osdStatus = 0;
    }
    if (c.ldwsEnable) {
        DvrLdwsInit(hDvr);
        DvrLdwsEnable(hDvr, hMsg, 1);
    }
    bool securityLed = g_pBbSetupInst->securityLed != 0;
    if (recording) {
        DVRModeLED(0);
        DVRModeLED(securityLed ? 7 : 9);
        if (!g_pBbAppInst->silentRestart)
            PlayChecked(5, 0, 0);
    } else {
        DVRModeLED(2);
        DVRModeLED(securityLed ? 6 : 9);
    }
    if (hDsp) {
        DvrRect screen{0, 0, g_DevWidth, g_DevHeight};
        DvrDisplayOSDTransP(hDsp, &screen);
    }
    if (!DVRIPCStart(hMsg)) {
        Fatal("dvr IPC start failed, will be destroy this program\n\r\n", "DVRIPCStart() error!");
        return Start::Shutdown;
    }
    g_pBbAppInst->silentRestart = 0;
    start_chk_fragment_process(0, ZVBB_KEY_DVR);
    if (!standAlone) {
        LogPut("Recording Start");
        DVRIPCToUISend(ZVBB_UI_REC_START);
        if (g_pBbAppInst->tvoutInput == 0)
            DVRIPCToUISend(ZVBB_UI_TVOUT_DETECTED);
    }
    // The handlers are installed only at this point, so a signal that arrives earlier gets its
    // default action rather than ending the loop.
    SignalRegister(hMsg);
    if (!BboxAppAgingCommanderStart(hMsg)) {
        Fatal("AgingCommander start failed, will be destroy\n\r\n", "BboxAppAgingCommanderStart() error!");
        return Start::Shutdown;
    }
    CheckTime("BboxAppAgingCommanderStart");
    return Start::Run;
}

}  // namespace

// vsnprintf cuts the text to 49 characters plus the terminator, and the whole 50-byte buffer is
// copied, so dvr_last_error always ends in a terminator.
void DvrSetLastError(const char* format, ...)
{
    char text[DVR_LAST_ERROR_SIZE];
    va_list list;
    va_start(list, format);
    std::vsnprintf(text, sizeof text, format, list);
    va_end(list);
    std::memcpy(dvr_last_error, text, sizeof text);
}

// Options come in pairs. Example: "-cfg a.cfg -runtime 5000" sets g_cfgpath to "a.cfg" and
// g_RunTime to 5000. No options returns 1. A run time that is not a number parses as 0, which
// means off.
int parse_arg(int argc, char** argv)
{
    for (int i = 1; i < argc; i += 2) {
        const char* option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(option, "-cfg") == 0 && value) {
            std::snprintf(g_cfgpath, sizeof g_cfgpath, "%s", value);
            g_hascfg = 1;
        } else if (std::strcmp(option, "-runtime") == 0 && value) {
            g_RunTime = std::strtol(value, nullptr, 10);
            std::printf("zvdvr run time (%d) : for debugging ( auto stop at time )\n", static_cast<int>(g_RunTime));
        } else {
            // "-h", "--help", any other word, or an option without its value.
            PrintUsage();
            return 0;
        }
    }
    return 1;
}

void quit()
{
    DVRIPCToUISendError(ZVBB_UI_DVR_EXIT);
}

// Message producers (IPC, signals, sensors, motion, buttons) stop before the engine and storage.
// The receive buffer and queue are freed only after all of them have stopped.
int DvrShutdown()
{
    const DvrCfg& c = g_DvrCfg;
    bool standAlone = BboxAppisStandAloneMode() != 0;
    if (standAlone)
        gpio_set_value(GPIO_CHG_OFF, 1);
    BBoxAppSetMsgReady(0);
    DVRIPCStop();
    SignalUnRegister();
    GSensorManageStop();
    GpsManageStop();
    DvrMotionTaskStop();
    if (standAlone)
        DVRDeInitButton();
    g_mark = DVRGetmsTime();
    // The engine gets c.stopTime to stop, and CheckTime reports the time since g_mark was set just
    // above.
    DvrStop(hDvr, c.stopTime);
    CheckTime("DvrStop");
    DvrDestroy(hDvr);
    hDvr = nullptr;
    CheckTime("DvrDestroy");
    FileManageRecoverStop();
    FileManageStop();
    DvrSystemSync();
    CheckTime("Sync");
    EnmClear();
    EnmExit();
    if (hDsp) {
        DvrRect display0{0, 0, c.displayWidth[0], c.displayHeight[0]};
        DvrDisplayOSDBlack(hDsp, &display0);
        DvrDisplayOSDDeInit(hDsp);
        DvrDisplayTVOff(hDsp);
        DvrDisplayLCDOff(hDsp, 1);
        DvrDisplayDeInit(hDsp);
        hDsp = nullptr;
    }
    DVRDeInitLED();
    g_free(g_RecvBuffer);
    g_RecvBuffer = nullptr;
    DVRMessageDestroy(hMsg);
    hMsg = nullptr;
    BboxAppResouceFree();
    if (c.subRec)
        DVRTransferStop();
    SetupExit();
    if (standAlone) {
        LogStop();
        LogExit();
        DvrSystemUnmountCard();
        gpio_set_value(GPIO_PWR_EN, 0);
        if (g_PowerDownCode) {
            // Only the low byte goes to the MCU: a code of 0x1234 sends 0x34.
            McuPowerDown(g_PowerDownCode & 0xFF);
            DvrSystemHalt();
        } else {
            // External power is away: wait for it to return, then restart.
            while (gpio_get_value(GPIO_DC_DETECT) == 1) {
                std::printf(".");
                std::fflush(stdout);
                sleep(1);
            }
            PlayChecked(20, 1, 1);
            McuCpuReset();
            DvrSystemReboot();
        }
    } else {
        LogExit();
    }
    McuExit();
    if (standAlone) {
        gpio_free(GPIO_DC_DETECT);
        gpio_free(GPIO_PWR_EN);
        gpio_free(GPIO_CHG_OFF);
    }
    gpio_free(GPIO_ACC);
    gpio_free(GPIO_TVOUT);
    gpio_term();
    DVRPCMPlayer_Close(pcmplayer);
    pcmplayer = nullptr;
    if (standAlone && g_sdmonitor > 0) {
        // Only a monitor we started: pid 0 would signal our process group.
        kill(g_sdmonitor, SIGQUIT);
        // If the wait fails, 1 is returned and g_sdmonitor keeps the pid.
        if (waitpid(g_sdmonitor, nullptr, 0) < 0) {
            std::perror("waitpid");
            return 1;
        }
        g_sdmonitor = 0;
    }
    return 0;
}

// Every failure before the card check returns 0 without the shutdown sequence. After that point,
// the shutdown sequence runs and its result is the exit status, even when the PCM player or a
// service failed to start.
int DvrAppMain(int argc, char** argv)
{
    std::printf("##########################\n");
    std::printf("DVR Application\n");
    std::printf("Build Date : %s\n", __DATE__);
    std::printf("Build Time : %s\n", __TIME__);
    std::printf("##########################\n\r\n");
    // quit is registered first, so every later exit path, the early returns included, notifies
    // bbui.
    std::atexit(quit);

    if (!parse_arg(argc, argv)) {
        std::printf("parse_arg failed\n");
        return 0;
    }
    if (g_hascfg && !parse_cfg(g_cfgpath)) {
        std::printf("parse_cfg failed\n");
        return 0;
    }
    int setupResult = SetupInit();
    if (setupResult < 0) {
        std::printf("Setup init failed\n");
        return 0;
    }
    g_pBbAppInst->engineStopReported = 0;
    if (gpio_init() != 0 || init_pin() != 0)
        return 0;
    McuInit();
    LogInit();
    bool standAlone = BboxAppisStandAloneMode() != 0;
    LogStart();
    if (standAlone) {
        SetupLoad();
        ApplyAudioSettings();
        g_pBbAppInst->dcDetect = gpio_get_value(GPIO_DC_DETECT);
    }
    g_pBbAppInst->accInput = 1;
    g_pBbAppInst->tvoutInput = gpio_get_value(GPIO_TVOUT);
    DVRTimeStart();
    BboxAppModeControl(0);

    Start start = Start::Run;
    pcmplayer = DVRPCMPlayer_Open(22050, 1, 16);
    if (!pcmplayer) {
        Fatal("PCMPlayer create failed, will be destroy this program\n\r\n", "DVRPCMPlayer_Open() error!");
        start = Start::Shutdown;
    } else if (!g_pBbAppInst->silentRestart) {
        PlayChecked(4, 0, 1);
    }
    if (start == Start::Run) {
        if (IsMount("/mnt/mmc")) {
            // The version and power-on lines are logged only in stand-alone mode, and only when
            // SetupInit returned exactly 0.
            if (standAlone && setupResult == 0) {
                if (g_pBbAppInst->debugDisplay)
                    LogPutFormat("V%s [%s %s]", g_pBbSetupInst->versionText, __DATE__, __TIME__);
                else
                    LogPutFormat("V%s", g_pBbSetupInst->versionText);
                LogPut("Power On");
            }
        } else {
            // With no card mounted, stand-alone mode goes on in preview-only mode; any other mode
            // goes straight to shutdown.
            PlayChecked(15, 0, 0);
            if (!standAlone) {
                start = Start::Shutdown;
            } else {
                g_prev_start = 1;
                BboxAppModeControl(2048);
            }
        }
    }
    if (start == Start::Run) {
        // The top directory is set to the card's mount point even in preview-only mode.
        std::snprintf(g_topdir, sizeof g_topdir, "%s", "/mnt/mmc");
        tune_dirtyratio_for_alltime();
        if (standAlone)
            g_sdmonitor = start_sdmonitor_process(0, ZVBB_KEY_DVR);
        start = StartServices(standAlone);
        // Return skips DvrShutdown, and the exit status is 0.
        if (start == Start::Return)
            return 0;
    }
    if (start == Start::Run)
        DvrMainLoop();
    std::fflush(stdout);
    return DvrShutdown();
}

// Also clears the message-ready flag and the loop's own state. The monitor's pid is forgotten
// without signalling the monitor.
void DvrCoreReset()
{
    hMsg = nullptr;
    hDvr = nullptr;
    hDsp = nullptr;
    pcmplayer = nullptr;
    brun = 1;
    g_prev_start = 0;
    std::memset(dvr_last_error, 0, sizeof dvr_last_error);
    g_RunTime = 0;
    std::memset(g_cfgpath, 0, sizeof g_cfgpath);
    g_hascfg = 0;
    std::snprintf(g_topdir, sizeof g_topdir, "%s", "/mnt/mmc");
    g_RecvBuffer = nullptr;
    std::memset(&g_DispParam, 0, sizeof g_DispParam);
    std::memset(&g_RecParam, 0, sizeof g_RecParam);
    std::memset(&g_MediaParam, 0, sizeof g_MediaParam);
    g_PowerDownCode = 0;
    g_DevWidth = 0;
    g_DevHeight = 0;
    g_MsgReadyFlag = 0;
    g_sdmonitor = 0;
    DvrLoopResetState();
}
