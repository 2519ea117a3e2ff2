// The recorder's status record and the application logic around it (see
// app_blackbox.h).
#include "app_blackbox.h"

#include "app_util.h"
#include "board.h"
#include "dvr.h"
#include "dvr_camera.h"
#include "dvr_config.h"
#include "dvr_fileman.h"
#include "dvr_led.h"
#include "dvr_main.h"
#include "dvr_time.h"
#include "hvbbsetup.h"
#include "zv_trace.h"

#include <glib.h>

#include <cstdio>
#include <ctime>
#include <mutex>

// Holds the recorder's global status record Bbox (main status, sub status, start times, error code
// and error timer, all atomics) and the steps that change it. These are mode switches through
// BboxAppModeControl, the end or refusal of event and manual recordings, preparing storage, camera
// setup, switching motion detection, and writing side data into the running recorder engine.
// Event, parking, motion and streaming states mostly set the sub status, and the done callbacks
// return it to the main status. g_dataLock guards the open flag and serialises data writes with
// ResouceInit, ResouceFree and the explicit DataLock/DataUnlock pair.
std::atomic<int> g_MsgReadyFlag{0};
BboxRecord Bbox;

namespace {

std::mutex g_dataLock;
bool g_dataOpen = false;         // under g_dataLock: between ResouceInit and ResouceFree
std::atomic<int> g_mdActive {0};  // motion detection switched on by BboxAppMDControl

// Whole seconds come from board_time and only the millisecond part from the realtime clock; for
// example, 1000 s and 250000000 ns give 1000250.
std::int64_t EpochMs()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(board_time()) * 1000 + now.tv_nsec / 1000000;
}

// Truncated to 32 bits; this is the time base of the normal and parking start times, while event
// and done times use EpochMs.
std::int32_t NowMs()
{
    return static_cast<std::int32_t>(DVRGetmsTime());
}

void SetBoth(int status)
{
    Bbox.status.store(status);
    Bbox.subStatus.store(status);
}

}  // namespace

void BBoxAppSetMsgReady(int flag)
{
    g_MsgReadyFlag = flag;
}

int BboxAppisStandAloneMode()
{
    return g_DvrCfg.useFb ? 1 : 0;
}

const char* BboxAppStatusName(int code)
{
    static const char* const kNames[] = {"BB_UNRDY", "PREVIEW", "BUF", "INF", "MD", "MD_INF", "PARKING", "PARK_EVT",
        "BB_RDY(No Write)", "EVT", "EVTJPG", "USR", "USRJPG"};
    // Codes 0 to 12 have names; any other code gives an empty string.
    if (code >= 0 && code < static_cast<int>(sizeof kNames / sizeof kNames[0]))
        return kNames[code];
    return "";
}

void BboxAppStatusPrint()
{
    OEM_APP_Printf("Main Status : %s", BboxAppStatusName(Bbox.status.load()));
    OEM_APP_Printf("Sub Status : %s", BboxAppStatusName(Bbox.subStatus.load()));
}

// INIT, DEINIT, NORMAL, MOTION and READY set both statuses. PARKING, EVENT, MANUAL and STREAMING
// set only the sub status, which BB_MODE_SUB_TO_MAIN or a done callback later returns to the main
// one. Event and manual recording share BB_EVT.
void BboxAppModeControl(std::uint32_t code)
{
    switch (code) {
    case BB_MODE_INIT:
        OEM_APP_Printf("Set APP INIT... ");
        SetBoth(BB_UNRDY);
        break;
    case BB_MODE_DEINIT:
        OEM_APP_Printf("Set APP DEINIT... ");
        SetBoth(BB_DEINIT);
        break;
    case BB_MODE_NORMAL:
        OEM_APP_Printf("Set Normal  Mode ... ");
        SetBoth(BB_INF);
        Bbox.normalStartTime.store(NowMs());
        break;
    case BB_MODE_PARKING:
        OEM_APP_Printf("Set Sub Parking Mode ... ");
        Bbox.subStatus.store(BB_PARKING);
        Bbox.parkingStartTime.store(NowMs());
        break;
    case BB_MODE_EVENT:
        OEM_APP_Printf("Set Event Record Mode ... ");
        Bbox.subStatus.store(BB_EVT);
        Bbox.eventStartTime.store(EpochMs());
        break;
    case BB_MODE_MANUAL:
        OEM_APP_Printf("Set Manual Record Mode ... ");
        Bbox.subStatus.store(BB_EVT);
        Bbox.eventStartTime.store(EpochMs());
        break;
    case BB_MODE_SUB_TO_MAIN: {
        int status = Bbox.status.load();
        OEM_APP_Printf("Set SubStatus to Main Status (%d)... ", status);
        Bbox.subStatus.store(status);
        BboxAppStatusPrint();
        break;
    }
    case BB_MODE_MOTION:
        OEM_APP_Printf("Set MOTION Detecting ... ");
        SetBoth(BB_MD);
        break;
    case BB_MODE_MEDIA_REMOVED:
        // Changes only the main status and the error code, and prints nothing; the sub status is
        // left as it was.
        Bbox.status.store(BB_RDY);
        Bbox.errorCode.store(BB_ERROR_MEDIA_REMOVED);
        break;
    case BB_MODE_READY:
        OEM_APP_Printf("Set READY (No Write) ... ");
        SetBoth(BB_RDY);
        Bbox.normalStartTime.store(NowMs());
        break;
    case BB_MODE_STREAMING:
        OEM_APP_Printf("Set SubStatus to Main Status (%d)... ", BB_STREAMING);
        Bbox.subStatus.store(BB_STREAMING);
        BboxAppStatusPrint();
        break;
    default:
        break;
    }
}

int BboxAppGetStatus()
{
    return Bbox.status.load();
}

void BboxAppSetStatus(int status)
{
    Bbox.status.store(status);
}

int BboxAppGetSubStatus()
{
    return Bbox.subStatus.load();
}

void BboxAppSetSubStatus(int status)
{
    Bbox.subStatus.store(status);
}

int BboxAppisParkingMode()
{
    return Bbox.subStatus.load() == BB_PARKING;
}

int BboxAppisEventRecording()
{
    // Prints both statuses on every query.
    BboxAppStatusPrint();
    return Bbox.subStatus.load() == BB_EVT;
}

int BboxAppisMotionDetecting()
{
    return Bbox.subStatus.load() == BB_MD;
}

int BboxAppisNormalMode()
{
    return Bbox.status.load() == BB_INF;
}

int BboxAppisMediaRemoved()
{
    return Bbox.errorCode.load() == BB_ERROR_MEDIA_REMOVED;
}

int BboxAppisStreamingMode()
{
    return Bbox.subStatus.load() == BB_STREAMING;
}

void BboxAppSetMotionDetectTime(std::uint32_t ms)
{
    Bbox.motionDetectTime.store(ms);
}

void BboxAppSetNoMotionDetectTime(std::uint32_t ms)
{
    Bbox.noMotionDetectTime.store(ms);
}

// Clears the error and its timer only when code is the current error; returns 1 when it did.
int BboxAppClearError(std::uint32_t code)
{
    if (Bbox.errorCode.load() != code)
        return 0;
    Bbox.errorCode.store(0);
    Bbox.errorTimer.store(0);
    return 1;
}

// Returns 1 while code is the current error. The first call starts the timer; once
// BB_ERROR_REPEAT_MS has passed, a warning is sent and the timer is reset, so the next call starts
// a new period.
int BboxAppCheckError(std::uint32_t code)
{
    if (Bbox.errorCode.load() != code) {
        Bbox.errorTimer.store(0);
        return 0;
    }
    std::int64_t now = DVRGetmsTime();
    std::int64_t started = Bbox.errorTimer.load();
    if (started == 0) {
        // 0 means "not running": a clock that reads 0 starts it at 1.
        Bbox.errorTimer.store(now ? now : 1);
        return 1;
    }
    if (DVRmsSince(static_cast<long>(now), static_cast<long>(started)) > BB_ERROR_REPEAT_MS) {
        Bbox.errorTimer.store(0);
        DvrMsg warning {DVR_PCM_WARNING_SD_REMOVED, nullptr, 0};
        DVRMessageSend(hMsg, &warning);
    }
    return 1;
}

// An event end returns the sub status to the main one, records the time, sets the OSD status from
// the DVR mode, turns the LED off and, if configured, shows LED 7. A manual end only restores and
// records; any other kind just prints.
void BboxAppDoneCallback(int kind)
{
    if (kind == BB_EVT) {
        Bbox.subStatus.store(Bbox.status.load());
        Bbox.doneTime.store(EpochMs());
        if (g_pBbAppInst) {
            if (g_pBbAppInst->dvrMode == 2)
                g_pBbAppInst->osdStatus = g_mdActive.load() ? 4 : 0;
            else
                g_pBbAppInst->osdStatus = 2;
        }
        DVRModeLED(0);
        if (g_pBbSetupInst && g_pBbSetupInst->securityLed)
            DVRModeLED(7);
    } else if (kind == BB_USR) {
        Bbox.subStatus.store(Bbox.status.load());
        Bbox.doneTime.store(EpochMs());
        BboxAppStatusPrint();
    } else {
        BboxAppStatusPrint();
    }
}

void BboxAppRecordRefused(int kind)
{
    ZV_TRACE(ZV_TRACE_ERROR, "%s recording could not start; status restored\n", kind == BB_USR ? "manual" : "event");
    // Restored only while the sub status is still BB_EVT, so a state set in the meantime is kept.
    if (Bbox.subStatus.load() == BB_EVT)
        BboxAppDoneCallback(kind);
}

int BboxAppPrepareRecord()
{
    OEM_APP_Printf("+%s ", __func__);
    bool mounted = false;
    // Polls the mount up to 100 times, sleeping 1 ms between failed checks; returns 0 if the card
    // never mounts.
    for (int i = 0; i < 100 && !mounted; ++i) {
        mounted = IsMount("/mnt/mmc") != 0;
        if (!mounted)
            g_usleep(1000);
    }
    if (!mounted)
        return 0;
    BboxAppClearError(BB_ERROR_MEDIA_REMOVED);
    FileManInfo info {};
    DvrFillFileManInfo(&info);
    // Stopped before starting, so only one file manager runs.
    FileManageStop();
    if (!FileManageStart(hMsg, &info, 0)) {
        std::printf("File manager start failed, will be destroy this program\n\r\n");
        return 0;
    }
    // Files cut when the card left are repaired, unless the engine still
    // runs: a ".tmp" may then be the file it is writing.
    if (!DvrIsRunning())
        FileManageRecoverStart();
    g_usleep(10 * 1000);
    g_prev_start = 0;
    // The next engine start writes again as configured.
    g_RecParam.startWrite = g_DvrCfg.recStart;
    BBoxAppSetMsgReady(1);
    OEM_APP_Printf("-%s ", __func__);
    return 1;
}

void BboxAppSensorSet()
{
    const DvrCfg& c = g_DvrCfg;
    OEM_APP_Printf("%s ++", __func__);
    // Fewer than four channels: UVC channels are skipped, channels 0 and 1 are reinitialised with
    // their configured fps, and higher ones get a plain init.
    int channels = c.videoChannels < DVR_CFG_CHANNELS ? c.videoChannels : DVR_CFG_CHANNELS;
    if (channels < 4) {
        for (int ch = 0; ch < channels; ++ch) {
            if (c.videoUvc[ch])
                continue;
            if (ch < 2) {
                CameraDeInit(ch);
                CameraInitSetFps(ch, c.videoFps[ch]);
            } else {
                CameraInit(ch);
            }
            if (c.chFrameType[ch])
                CameraSetFrameType(ch, 2);
        }
    } else {
        // Four channels: the rear sensors first, each after its front one.
        static const int kOrder[4] = {2, 0, 3, 1};
        for (int ch : kOrder) {
            if (c.videoUvc[ch])
                continue;
            CameraInit(ch);
            if (ch >= 2)
                CameraSetFrameType(ch, 2);
        }
    }
    // Called once, after every camera has been set up.
    CameraParkingOut(0);
    OEM_APP_Printf("%s --", __func__);
}

int BboxAppisMDActive()
{
    return g_mdActive.load();
}

void BboxAppSetMDActive(int active)
{
    g_mdActive.store(active ? 1 : 0);
}

void BboxAppMDControl(int action)
{
    const DvrCfg& c = g_DvrCfg;
    int channels = c.videoChannels < DVR_CFG_CHANNELS ? c.videoChannels : DVR_CFG_CHANNELS;
    // Acts only when the requested action differs from the current state; any action other than 0
    // or 1 is ignored.
    if (action == 1 && !g_mdActive.load()) {
        for (int ch = 0; ch < channels; ++ch) {
            std::printf(" MD Enabling -> VideoChannel is [ %d ]\n", ch);
            if (!DvrEnableMD(hDvr, ch, 1))
                std::printf("DVR ZVDVR_EnableMD Error .. will be destroy\n");
        }
        g_mdActive.store(1);
        BboxAppModeControl(BB_MODE_MOTION);
    } else if (action == 0 && g_mdActive.load()) {
        for (int ch = 0; ch < channels; ++ch) {
            std::printf(" MD Disabling -> VideoChannel is [ %d ]\n", ch);
            if (DvrEnableMD(hDvr, ch, 0)) {
                g_mdActive.store(0);
                BboxAppModeControl(BB_MODE_STREAMING);
            } else {
                std::printf("DVR ZVDVR_EnableMD Error .. will be destroy\n");
            }
        }
    }
}

void BboxAppResouceInit()
{
    std::lock_guard<std::mutex> hold(g_dataLock);
    g_dataOpen = true;
}

void BboxAppResouceFree()
{
    std::lock_guard<std::mutex> hold(g_dataLock);
    g_dataOpen = false;
}

void BboxAppDataLock()
{
    g_dataLock.lock();
}

void BboxAppDataUnlock()
{
    g_dataLock.unlock();
}

// Returns DvrPutData's result, or 0 when resources are freed, the engine is stopped or there is no
// handle. Kinds 2, 3 and 4 print a message when the write fails.
int BboxAppWriteDataStream(int kind, const void* data, int size)
{
    std::lock_guard<std::mutex> hold(g_dataLock);
    // The running flag first: hDvr is set before the engine starts.
    if (!g_dataOpen || !DvrIsRunning() || !hDvr)
        return 0;
    int written = DvrPutData(hDvr, data, size);
    if (!written) {
        if (kind == 3)
            std::printf("DVR GPS putdata failed, will be skip\n");
        else if (kind == 4)
            std::printf("DVR OBD putdata failed, will be skip\n");
        else if (kind == 2)
            std::printf("DVR GSENSOR putdata failed, will be skip\n");
    }
    return written;
}

void BboxAppReset()
{
    // Both statuses go to code 0, and every time, error value and the motion flag are zeroed.
    SetBoth(0);
    Bbox.motionDetectTime.store(0);
    Bbox.noMotionDetectTime.store(0);
    Bbox.parkingStartTime.store(0);
    Bbox.normalStartTime.store(0);
    Bbox.eventStartTime.store(0);
    Bbox.doneTime.store(0);
    Bbox.errorTimer.store(0);
    Bbox.errorCode.store(0);
    g_mdActive.store(0);
}
