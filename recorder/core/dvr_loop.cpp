// The recorder's main message loop: every internal message switches the
// engine, the status, the LEDs, the sounds and the display, and tells bbui.
#include "app_blackbox.h"
#include "app_upgrade.h"
#include "app_util.h"
#include "board.h"
#include "dvr_camera.h"
#include "dvr_enm.h"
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
#include "dvr_time.h"
#include "hvbbsetup.h"
#include "zvbb_msg.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Dispatches each message taken from hMsg to a handler. The handlers drive the recording engine
// through hDvr, update the shared records g_pBbAppInst and g_pBbSetupInst, set LEDs, play sounds
// and, in UI mode only, report to bbui. DvrMainLoop waits for each message with a timeout of 1000
// and runs osd_prepare on idle turns. It stops when brun is cleared, when the run-time limit
// passes, or when a handler returns anything but DVR_LOOP_CONTINUE. g_firstFixAnnounced limits the
// first-GPS-fix sound to once, until DvrLoopResetState clears it.
bool g_firstFixAnnounced = false;

bool StandAlone()
{
    return BboxAppisStandAloneMode() != 0;
}

// Reports to bbui go out in UI mode only.
void ToUi(int id)
{
    if (!StandAlone())
        DVRIPCToUISend(id);
}

// A failed play is only printed, and the caller carries on.
void Play(int index, int stop, int wait)
{
    if (!DVRPCMPlayer_Play(pcmplayer, index, stop, wait))
        std::printf("PCMPlayer play failed, will be destroy this program\n\r\n");
}

// Fatal branches return through this. It prints the text, stores reason as the last error and
// clears brun, so DvrMainLoop's condition also fails. DVR_LOOP_END then breaks the current turn at
// once.
DvrLoopResult End(const char* text, const char* reason)
{
    std::printf("%s", text);
    DvrSetLastError("%s", reason);
    brun = 0;
    return DVR_LOOP_END;
}

// A null setup record counts as the security LED being off.
bool SecurityLed()
{
    return g_pBbSetupInst && g_pBbSetupInst->securityLed != 0;
}

// Mode 7 is added after mode 0 only when the setup turns the security LED on.
void RecordingLeds()
{
    DVRModeLED(0);
    if (SecurityLed())
        DVRModeLED(7);
}

void LogDashes()
{
    LogPut("----------------------------------------------------------------------");
}

// Copies only position and size from configuration channel i. Callers set on, device and layer,
// which differ between starting and changing the display.
void ApplyWindow(DvrDisplayWindow& w, int i)
{
    const DvrCfg& c = g_DvrCfg;
    w.x = c.displayX[i];
    w.y = c.displayY[i];
    w.width = c.displayWidth[i];
    w.height = c.displayHeight[i];
}

// Ignored while g_prev_start is set or an event recording already runs, so a burst of events
// starts only one. In parking mode the parking recording is stopped first, and a failure there
// ends the program.
DvrLoopResult OnEvent()
{
    std::printf("event msg received..(%d)\n", static_cast<int>(DVRGetmsTime()));
    if (g_prev_start || BboxAppisEventRecording())
        return DVR_LOOP_CONTINUE;
    if (BboxAppisParkingMode() && !DvrStopParkRec(hDvr))
        return End("DVR parking rec failed, will be destroy\n\r\n", "DvrStopParkRec() error!");
    DvrMotionTimeClear();
    BboxAppModeControl(8);
    g_pBbAppInst->osdStatus = 3;
    DVRModeLED(1);
    if (SecurityLed())
        DVRModeLED(7);
    // The status changes come first: the engine names the file on its own
    // thread, and a refused name puts them back.
    if (!DvrEvent(hDvr)) {
        BboxAppRecordRefused(BB_EVT);
        ToUi(ZVBB_UI_EVENT_DONE);
    }
    // The beep plays only when the setup enables event beeps.
    if (g_pBbSetupInst->eventBeep)
        Play(0, 1, 0);
    ToUi(ZVBB_UI_EVENT_START);
    return DVR_LOOP_CONTINUE;
}

// Skipped while g_prev_start is set. Otherwise the sound plays, continuous recording starts, and
// the status and OSD are set for it.
DvrLoopResult OnInfStart()
{
    std::printf("INF Start msg received..\n");
    if (g_prev_start)
        return DVR_LOOP_CONTINUE;
    Play(5, 0, 0);
    DvrStartInfRec(hDvr);
    BboxAppModeControl(2);
    g_pBbAppInst->dvrMode = 1;
    g_pBbAppInst->osdStatus = 2;
    DVRModeLED(0);
    return DVR_LOOP_CONTINUE;
}

// Ignored while g_prev_start is set, the status is 2, an event recording runs, or parking mode
// already holds. From normal mode, continuous recording is stopped before parking recording
// starts. A failed parking start ends the program.
DvrLoopResult OnParkStart()
{
    std::printf("ParkingRec Start msg received..\n");
    if (g_prev_start || BboxAppGetStatus() == 2 || BboxAppisEventRecording())
        return DVR_LOOP_CONTINUE;
    if (BboxAppisParkingMode()) {
        OEM_APP_Printf("Already Parking Mode ");
        return DVR_LOOP_CONTINUE;
    }
    if (BboxAppisNormalMode())
        DvrStopInfRec(hDvr);
    DVRModeLED(1);
    // Mode 8 needs both the security LED setting and the parking LED setting.
    if (SecurityLed() && g_pBbSetupInst->parkingLed)
        DVRModeLED(8);
    if (!DvrStartParkRec(hDvr))
        return End("DVR parking rec failed, will be destroy\n\r\n", "DvrStartParkRec() error!");
    BboxAppModeControl(4);
    g_pBbAppInst->osdStatus = 5;
    return DVR_LOOP_CONTINUE;
}

DvrLoopResult OnParkStop()
{
    std::printf("ParkingRec Stop msg received..\n");
    // Only acts in parking mode. Message readiness is switched off for the change and back on
    // after the status and LEDs are set.
    if (!BboxAppisParkingMode()) {
        OEM_APP_Printf("DVR_PARK_STOP is received but do nothing!!");
        return DVR_LOOP_CONTINUE;
    }
    BBoxAppSetMsgReady(0);
    OEM_APP_Printf("DvrStopParkRec(hDvr)");
    if (!DvrStopParkRec(hDvr))
        return End("DVR parking rec failed, will be destroy\n\r\n", "DvrStopParkRec() error!");
    DvrMotionTimeClear();
    // The mode chosen depends on whether motion detection is still active.
    BboxAppModeControl(BboxAppisMDActive() ? 1024 : 4096);
    g_pBbAppInst->osdStatus = 4;
    RecordingLeds();
    BBoxAppSetMsgReady(1);
    return DVR_LOOP_CONTINUE;
}

// The order matters. The display is set first. UVC device numbers are then written into
// g_MediaParam before DvrSetParam hands that record to the engine. Each UVC camera is then waited
// on before DvrStart. Any failure along the way ends the program.
DvrLoopResult OnStart()
{
    const DvrCfg& c = g_DvrCfg;
    std::printf("start msg received..\n");
    DvrSetLinkToStreaming(hDvr, c.useStream);
    // Only two windows are filled, from configuration channels 0 and 1. Both use /dev/fb0, and
    // window 1 is on layer 1; displayDevice is used by OnDisplay instead.
    for (int i = 0; i < 2; ++i) {
        DvrDisplayWindow& w = g_DispParam.window[i];
        ApplyWindow(w, i);
        w.on = c.displayOn[i];
        std::snprintf(w.device, sizeof w.device, "%s", "/dev/fb0");
    }
    g_DispParam.window[1].layer = 1;
    if (!DvrSetDisp(hDvr, &g_DispParam))
        return End("DVR set display failed, will be destroy\n\r\n", "ZVDVR_SetDisplayParam() error!");
    // Bounded by both videoChannels and DVR_CFG_CHANNELS, so a large configured channel count
    // cannot index past the arrays.
    for (int i = 0; i < c.videoChannels && i < DVR_CFG_CHANNELS; ++i)
        if (c.videoUvc[i])
            OrbGetDeviceNum(g_DvrCfg.uvcPreviewDevice[i], g_DvrCfg.cameraDevice[i], &g_MediaParam);
    if (!DvrSetParam(hDvr, &g_RecParam, &g_MediaParam))
        return End("DVR start failed, will be destroy\n\r\n", "DvrSetParam() error!");
    for (int i = 0; i < c.videoChannels && i < DVR_CFG_CHANNELS; ++i)
        if (c.videoUvc[i])
            OrbConnectWait(c.cameraDevice[i]);
    if (!DvrStart(hDvr))
        return End("DVR start failed, will be destroy\n\r\n", "DvrStart() error!");
    RecordingLeds();
    Play(5, 0, 0);
    LogPut("Recording Start");
    ToUi(ZVBB_UI_REC_START);
    BBoxAppSetMsgReady(1);
    return DVR_LOOP_CONTINUE;
}

void StoppedTail()
{
    DVRModeLED(2);
    DVRModeLED(9);
    LogPut("Recording Stop");
    ToUi(ZVBB_UI_REC_STOP);
}

// The stop sound is skipped on a silent restart or while g_prev_start is set. DvrStop gets
// DVR_STOPTIME_DEFAULT here and 0 in OnStopDirect. The loop continues after either stop.
DvrLoopResult OnStop()
{
    std::printf("stop msg received.. will be destroy\n");
    BBoxAppSetMsgReady(0);
    if (!g_pBbAppInst->silentRestart && !g_prev_start)
        Play(6, 1, 1);
    DvrStop(hDvr, DVR_STOPTIME_DEFAULT);
    StoppedTail();
    return DVR_LOOP_CONTINUE;
}

DvrLoopResult OnStopDirect()
{
    std::printf("stop direct msg received.. will be destroy\n");
    BBoxAppSetMsgReady(0);
    DvrStop(hDvr, 0);
    StoppedTail();
    return DVR_LOOP_CONTINUE;
}

// Both windows are switched on with the configured display devices. Window 1 is put on layer 1
// again.
DvrLoopResult OnDisplay()
{
    std::printf("display change msg received..\n");
    for (int i = 0; i < 2; ++i) {
        DvrDisplayWindow& w = g_DispParam.window[i];
        ApplyWindow(w, i);
        w.on = 1;
        std::snprintf(w.device, sizeof w.device, "%s", g_DvrCfg.displayDevice[i]);
    }
    g_DispParam.window[1].layer = 1;
    if (!DvrSetDisp(hDvr, &g_DispParam))
        return End("DVR set display failed, will be destroy\n\r\n", "ZVDVR_SetDisplayParam() error!");
    return DVR_LOOP_CONTINUE;
}

// A payload shorter than 40 bytes is refused, and a longer one is read only up to its first 40
// bytes. Copying into v avoids reading int32 values through a buffer that may be unaligned. For
// window 1, i=1 takes x, y, width and height from v[6] to v[9]. On, layer and device keep their
// last values.
DvrLoopResult OnPipSet(const DvrMsg* m)
{
    // Two windows of five int32: reserved, x, y, width, height.
    std::int32_t v[10];
    if (m->size < static_cast<int>(sizeof v)) {
        std::printf("DVR_PIP_SET invalid size(%d)\n", m->size);
        return DVR_LOOP_CONTINUE;
    }
    std::memcpy(v, m->data, sizeof v);
    for (int i = 0; i < 2; ++i) {
        DvrDisplayWindow& w = g_DispParam.window[i];
        w.x = v[i * 5 + 1];
        w.y = v[i * 5 + 2];
        w.width = v[i * 5 + 3];
        w.height = v[i * 5 + 4];
    }
    DvrSetDisp(hDvr, &g_DispParam);
    return DVR_LOOP_CONTINUE;
}

DvrLoopResult OnCfgUpdate(const DvrMsg* m)
{
    char path[DVR_MSG_SIZE + 1];
    // The payload need not carry its NUL; the path is bounded by the buffer.
    int size = m->size < DVR_MSG_SIZE ? m->size : DVR_MSG_SIZE;
    // A negative size or null data gives an empty path.
    if (size < 0 || !m->data)
        size = 0;
    if (size > 0)
        std::memcpy(path, m->data, size);
    path[size] = '\0';
    std::printf("DVR update configuration file(%s)\n", path);
    // Only later handlers that read g_DvrCfg see the new values. Windows and records already
    // handed to the engine are not rebuilt here.
    if (!parse_cfg(path))
        std::printf("DVR parse_cfg failed\n");
    return DVR_LOOP_CONTINUE;
}

// Entering parking mode. Ignored unless messages are ready, no event recording runs, and dvrMode
// is not already 2. The G-sensor manager is stopped and started again after dvrMode becomes 2, and
// a failed start ends the program.
DvrLoopResult OnMovementIn(const DvrMsg* m)
{
    const DvrCfg& c = g_DvrCfg;
    BboxAppStatusPrint();
    if (!g_MsgReadyFlag || BboxAppisEventRecording() || g_pBbAppInst->dvrMode == 2)
        return DVR_LOOP_CONTINUE;
    DvrStopInfRec(hDvr);
    CameraParkingIn(0);
    g_pBbAppInst->dvrMode = 2;
    GSensorManageStop();
    if (!GSensorManageStart(hMsg))
        return End("G-Sensor manager start failed, will be destroy this program\n\r\n",
            "GSensorManageStart() error!");
    // The entry cause defaults to 1. Only a payload of exactly 4 bytes replaces it, and memcpy is
    // used because the buffer may be unaligned.
    std::int32_t cause = 1;
    if (m->size == 4)
        std::memcpy(&cause, m->data, 4);
    g_pBbAppInst->parkEntryCause = cause;
    g_pBbAppInst->parkStartTime = static_cast<std::int32_t>(board_time());
    EnmClear();
    g_pBbAppInst->parkEventCount = 0;
    g_pBbAppInst->parkMotionCount = 0;
    if (g_pBbSetupInst->parkingMotion) {
        // Motion detection is turned on only for channels that are not UVC cameras.
        for (int i = 0; i < c.videoChannels && i < DVR_CFG_CHANNELS; ++i)
            if (!c.videoUvc[i])
                DvrEnableMD(hDvr, i, 1);
        BboxAppSetMDActive(1);
        BboxAppModeControl(1024);
        g_pBbAppInst->osdStatus = 4;
    } else {
        BboxAppSetStatus(8);
        BboxAppSetSubStatus(8);
        g_pBbAppInst->osdStatus = 0;
    }
    BBoxAppSetMsgReady(1);
    Play(10, 1, 0);
    LogDashes();
    LogPut("Enter Parking Mode");
    ToUi(ZVBB_UI_PARKING_IN);
    return DVR_LOOP_CONTINUE;
}

// Leaving parking mode. Ignored unless messages are ready, no event recording runs and dvrMode is
// 2. Motion detection is turned off only if it was active.
DvrLoopResult OnMovementOut()
{
    const DvrCfg& c = g_DvrCfg;
    OEM_APP_Printf("DVR_GSENSOR_MOVEMENT_OUT msg recieved");
    if (!g_MsgReadyFlag) {
        OEM_APP_Printf("(g_MsgReadyFlag == FALSE)");
        return DVR_LOOP_CONTINUE;
    }
    if (BboxAppisEventRecording()) {
        OEM_APP_Printf("(BboxAppisEventRecording)");
        return DVR_LOOP_CONTINUE;
    }
    if (g_pBbAppInst->dvrMode != 2)
        return DVR_LOOP_CONTINUE;
    BBoxAppSetMsgReady(0);
    if (!DvrStopParkRec(hDvr))
        return End("DVR parking rec failed, will be destroy\n\r\n", "DvrStopParkRec() error!");
    DvrMotionTimeClear();
    if (BboxAppisMDActive()) {
        for (int i = 0; i < c.videoChannels && i < DVR_CFG_CHANNELS; ++i)
            if (!c.videoUvc[i])
                DvrEnableMD(hDvr, i, 0);
        BboxAppSetMDActive(0);
    }
    CameraParkingOut(0);
    // recStart decides the mode after parking: dvrMode 1 with recording LEDs when it is 1, and
    // otherwise 0 with the stopped LEDs. DvrStartInfRec is called in both cases.
    g_pBbAppInst->dvrMode = c.recStart == 1 ? 1 : 0;
    GSensorManageStop();
    if (!GSensorManageStart(hMsg))
        return End("G-Sensor manager start failed, will be destroy this program\n\r\n",
            "GSensorManageStart() error!");
    g_pBbAppInst->parkEndTime = static_cast<std::int32_t>(board_time());
    DvrStartInfRec(hDvr);
    if (c.recStart == 1) {
        BboxAppModeControl(2);
        g_pBbAppInst->osdStatus = 2;
        RecordingLeds();
    } else {
        BboxAppModeControl(512);
        g_pBbAppInst->osdStatus = 0;
        DVRModeLED(2);
        DVRModeLED(9);
    }
    BBoxAppSetMsgReady(1);
    Play(11, 1, 0);
    LogPut("Exit Parking Mode");
    LogDashes();
    ToUi(ZVBB_UI_PARKING_OUT);
    return DVR_LOOP_CONTINUE;
}

// Setup is loaded only after recording is prepared, and, in stand-alone mode, after the upgrade
// check. A nonzero result from BboxAppUpgrade counts as a failure and ends the loop.
DvrLoopResult OnSdInserted()
{
    if (!BboxAppPrepareRecord()) {
        DvrSetLastError("BboxAppPrepareRecord() error!");
        brun = 0;
        return DVR_LOOP_END;
    }
    if (StandAlone() && BboxAppUpgrade()) {
        DvrSetLastError("BboxAppUpgrade() error!");
        brun = 0;
        return DVR_LOOP_END;
    }
    // The OSD is cleared over the whole screen only when a display handle exists.
    if (hDsp) {
        DvrRect screen{0, 0, g_DevWidth, g_DevHeight};
        DvrDisplayOSDTransP(hDsp, &screen);
    }
    SetupLoad();
    SetAlsaMute(2, g_pBbSetupInst->voiceRecording ? 0 : 1);
    // The volume step is multiplied by 20, so steps 0 to 5 map to 0 to 100.
    SetAlsaVolume(0, g_pBbSetupInst->speakerVolume * 20);
    return DVR_LOOP_CONTINUE;
}

// In UI mode bbui decides what to do. Stand-alone mode switches the display only when the current
// type is the one being left: LCD when TV-out appears, NTSC when it goes away.
DvrLoopResult OnTvout(bool detected)
{
    if (!StandAlone()) {
        DVRIPCToUISend(detected ? ZVBB_UI_TVOUT_DETECTED : ZVBB_UI_TVOUT_REMOVED);
        return DVR_LOOP_CONTINUE;
    }
    const char* from = detected ? "LCD" : "NTSC";
    if (std::strcmp(g_DvrCfg.displayType, from) == 0)
        hDsp = BboxAppChangeDisplay(hDsp, detected ? 0 : 1, &g_DispParam);
    return DVR_LOOP_CONTINUE;
}

DvrLoopResult OnMic(bool on)
{
    Le32& setting = g_pBbSetupInst->voiceRecording;
    // Nothing happens if the microphone is already in the requested state, so repeated presses
    // neither play a sound nor report to bbui.
    if ((setting != 0) == on)
        return DVR_LOOP_CONTINUE;
    SetAlsaMute(2, on ? 0 : 1);
    setting = on ? 1 : 0;
    ToUi(ZVBB_UI_SETUP_CHANGED);
    Play(on ? 8 : 9, 1, 0);
    return DVR_LOOP_CONTINUE;
}

// A step that would leave the range 0 to 5 is refused, yet the key sound still plays. For example,
// at 5 a volume-up press computes 6, keeps 5 and still plays sound 1.
DvrLoopResult OnVolume(int step)
{
    Le32& volume = g_pBbSetupInst->speakerVolume;
    int next = volume + step;
    if (next >= 0 && next <= 5) {
        volume = next;
        SetAlsaVolume(0, next * 20);
        ToUi(ZVBB_UI_SETUP_CHANGED);
    }
    Play(1, 1, 0);
    return DVR_LOOP_CONTINUE;
}

// Does nothing unless LDWS is enabled in the configuration. The engine's current state is read
// first, so enabling or disabling it twice sends no call.
DvrLoopResult OnLdws(bool enable)
{
    if (!g_DvrCfg.ldwsEnable)
        return DVR_LOOP_CONTINUE;
    int on = 0;
    DvrLdwsGetState(hDvr, &on);
    if (enable && !on) {
        DvrLdwsEnable(hDvr, hMsg, 1);
        std::printf("DVR LDWS Enable(on)\n");
    } else if (!enable && on) {
        DvrLdwsEnable(hDvr, hMsg, 0);
        std::printf("DVR LDWS Disable(off)\n");
    }
    return DVR_LOOP_CONTINUE;
}

}  // namespace

DvrLoopResult DvrLoopHandleMessage(const DvrMsg* m)
{
    switch (m->id) {
    case DVR_EVENT: return OnEvent();
    // Sensor and GPS data are handed to the engine only while messages are ready; otherwise they
    // are dropped.
    case DVR_GSENSOR_DATA:
    case DVR_GPS_DATA:
        if (g_MsgReadyFlag)
            DvrPutData(hDvr, m->data, m->size);
        return DVR_LOOP_CONTINUE;
    case DVR_INF_START: return OnInfStart();
    case DVR_INF_STOP:
        std::printf("INF Stop msg received..\n");
        DvrStopInfRec(hDvr);
        BboxAppModeControl(4096);
        DVRModeLED(2);
        return DVR_LOOP_CONTINUE;
    case DVR_PARK_START: return OnParkStart();
    case DVR_PARK_STOP: return OnParkStop();
    case DVR_START: return OnStart();
    case DVR_STOP: return OnStop();
    case DVR_STOP_DIRECT: return OnStopDirect();
    case DVR_EXIT:
        std::printf("exit msg received.. will be destroy\n");
        // Only a payload of exactly 4 bytes sets the power-down code.
        if (m->size == 4)
            std::memcpy(&g_PowerDownCode, m->data, 4);
        brun = 0;
        return DVR_LOOP_END;
    case DVR_DISPLAY: return OnDisplay();
    case DVR_PIP_SET: return OnPipSet(m);
    case DVR_GPS_START:
        if (!GpsManageStart(hMsg))
            return End("GPS manager start failed, will be destroy\n\r\n", "GpsManageStart() error!");
        return DVR_LOOP_CONTINUE;
    case DVR_GSEN_START:
        if (!GSensorManageStart(hMsg))
            return End("G-Sensor manager start failed, will be destroy this program\n\r\n",
                "GSensorManageStart() error!");
        return DVR_LOOP_CONTINUE;
    // Both messages end with extProc at 1, and the enable message prints both lines.
    case DVR_EXTPROC_ENABLE:
        std::printf("DVR external processing enabled\n\r\n");
        g_DvrCfg.extProc = 1;
        [[fallthrough]];
    case DVR_WRITE_DISABLE:
        std::printf("DVR write disabled\n\r\n");
        g_DvrCfg.extProc = 1;
        return DVR_LOOP_CONTINUE;
    case DVR_CFG_UPDATE: return OnCfgUpdate(m);
    case DVR_FILEMAN_ERROR:
        std::printf("DVR FileManager Error .. will be destroy\n");
        DvrSetLastError("DVR_FILEMAN_ERROR");
        Play(22, 1, 0);
        brun = 0;
        return DVR_LOOP_END;
    case DVR_GSENSOR_MOVEMENT_IN: return OnMovementIn(m);
    case DVR_GSENSOR_MOVEMENT_OUT: return OnMovementOut();
    case DVR_PCM_WARNING_SD_REMOVED: Play(15, 0, 0); return DVR_LOOP_CONTINUE;
    case DVR_SD_INSERTED: return OnSdInserted();
    case DVR_TVOUT_DETECTED: return OnTvout(true);
    case DVR_TVOUT_REMOVED: return OnTvout(false);
    case DVR_USER_REC_START:
        OEM_APP_Printf("Really DVR_USER_REC_START msg do DvrStartUserRec(hDvr,60000) !!");
        // Manual mode first: the engine names the file on its own thread,
        // and a refused name puts the status back.
        BboxAppModeControl(16);
        if (!DvrStartUserRec(hDvr, 60000))
            BboxAppRecordRefused(BB_USR);
        return DVR_LOOP_CONTINUE;
    case DVR_USER_REC_STOP:
        OEM_APP_Printf("Really DVR_USER_REC_STOP msg do DvrStopUserRec(hDvr) !!");
        DvrStopUserRec(hDvr);
        return DVR_LOOP_CONTINUE;
    case DVR_LDWS_ENABLE: return OnLdws(true);
    case DVR_LDWS_DISABLE: return OnLdws(false);
    case DVR_LDWS_WARN_LEFT:
    case DVR_LDWS_WARN_RIGHT:
        if (g_DvrCfg.ldwsEnable)
            Play(2, 1, 0);
        return DVR_LOOP_CONTINUE;
    case DVR_WDT_KICK: McuWdtReset(30); return DVR_LOOP_CONTINUE;
    case DVR_GPS_CONNECTED:
    case DVR_GPS_UNFIXED: DVRModeLED(3); return DVR_LOOP_CONTINUE;
    case DVR_GPS_DISCONNECTED: DVRModeLED(5); return DVR_LOOP_CONTINUE;
    // LED mode 4 is set on every fix, but the sound plays only on the first fix since the last
    // reset.
    case DVR_GPS_FIXED:
        DVRModeLED(4);
        if (!g_firstFixAnnounced) {
            g_firstFixAnnounced = true;
            Play(17, 1, 0);
        }
        return DVR_LOOP_CONTINUE;
    case DVR_MIC_ON: return OnMic(true);
    case DVR_MIC_OFF: return OnMic(false);
    case DVR_VOL_UP: return OnVolume(+1);
    case DVR_VOL_DOWN: return OnVolume(-1);
    case DVR_PCM_REMINDER: Play(22, 1, 0); return DVR_LOOP_CONTINUE;
    case DVR_SIGNAL:
        std::printf("DVR received signal.. will be destroy\n");
        LogPut("Recording Error");
        ToUi(ZVBB_UI_REC_ERROR);
        brun = 0;
        return DVR_LOOP_END;
    // Any id without a case ends the loop, with the id kept in the last error.
    default:
        std::printf("unknown msg received (%d).. error. will be destroy\n", m->id);
        DvrSetLastError("unknown msg received (%d)", m->id);
        brun = 0;
        return DVR_LOOP_END;
    }
}

void DvrMainLoop()
{
    while (brun) {
        // A g_RunTime of zero means no time limit.
        if (g_RunTime && DVRGetmsTime() > g_RunTime) {
            brun = 0;
            std::printf("ZVDVR Auto Timeout. Exit\n");
            DvrSetLastError("Auto Timeout!");
            break;
        }
        // The buffer is cleared and the message rebuilt on each turn, so a short message never
        // carries bytes left over from the one before.
        std::memset(g_RecvBuffer, 0, DVR_MSG_SIZE);
        DvrMsg message{0, g_RecvBuffer, DVR_MSG_SIZE};
        int received = DVRMessageReceive(hMsg, &message, 1000);
        // Runs on every turn, whether or not a message arrived.
        BboxAppCheckError(16);
        if (!received) {
            osd_prepare();
            continue;
        }
        if (DvrLoopHandleMessage(&message) != DVR_LOOP_CONTINUE)
            break;
    }
}

// Clears the first-fix flag so the next fix plays its sound again, and marks motion detection as
// inactive.
void DvrLoopResetState()
{
    g_firstFixAnnounced = false;
    BboxAppSetMDActive(0);
}
