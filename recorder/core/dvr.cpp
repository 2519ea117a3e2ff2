// The recording engine's wrappers, its callback record and its stop
// callback (see dvr.h).
#include "dvr.h"

#include "app_blackbox.h"
#include "avi_repair.h"
#include "dvr_display.h"
#include "dvr_ipc.h"
#include "dvr_ldws.h"
#include "dvr_main.h"
#include "dvr_motion.h"
#include "fileman_names.h"
#include "hvbbsetup.h"
#include "zv_trace.h"
#include "zvbb_msg.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Aggregate initialisation is positional, so this order must match the field order of
// DvrEngineCalls.
const DvrEngineCalls kEngine = {
    ZVDVR_Create,
    ZVDVR_Destroy,
    ZVDVR_SetDisplayParam,
    ZVDVR_SetParam,
    ZVDVR_Record,
    ZVDVR_Stop,
    ZVDVR_Event,
    ZVDVR_StartInfRec,
    ZVDVR_StopInfRec,
    ZVDVR_StartParkRec,
    ZVDVR_StopParkRec,
    ZVDVR_StartUserRec,
    ZVDVR_StopUserRec,
    ZVDVR_PutData,
    ZVDVR_EnableMD,
    ZVDVR_SetLinkToStreaming,
    ZVDVR_SetFpsPreviewToStreaming,
    ZVDVR_SetAudioExtTrans,
    ZVDVR_RepairFile,
};

// Every wrapper calls through this table; tests replace it with DvrSetEngineCalls.
const DvrEngineCalls* g_engine = &kEngine;
// Set by a successful DvrStart and cleared under the data lock by DvrStop and DvrDestroy.
std::atomic<int> g_running {0};
// One report of an engine that stopped by itself per run of the daemon.
std::atomic<int> g_stopReported {0};

}  // namespace

// Both flags are reset, so an engine started with the new table is not taken as running, and its
// stop may be reported again.
const DvrEngineCalls* DvrSetEngineCalls(const DvrEngineCalls* calls)
{
    const DvrEngineCalls* previous = g_engine;
    g_engine = calls ? calls : &kEngine;
    g_stopReported.store(0);
    g_running.store(0);
    return previous;
}

int DvrIsRunning()
{
    return g_running.load();
}

// The engine's report that it stopped by itself. It posts a direct stop to the queue, then either
// tells the UI (with a UI) or asks the recorder to exit and restart silently (stand-alone).
int DvrStopCallBack(void* context)
{
    auto queue = static_cast<DVR_MSG_HANDLE>(context);
    // exchange returns the old value, so only the first call gets past this point. The instance
    // flag also blocks a report already made in this run.
    if (g_stopReported.exchange(1) || (g_pBbAppInst && g_pBbAppInst->engineStopReported))
        return 0;
    if (g_pBbAppInst)
        g_pBbAppInst->engineStopReported = 1;
    std::printf("internal stop\n");
    DvrSetLastError("internal stop");
    DvrMsg stop {DVR_STOP_DIRECT, nullptr, 0};
    // A failed send is only printed; the rest of the handling still runs.
    if (!DVRMessageSend(queue, &stop))
        std::printf("DvrStopCallBack message send error\n");
    if (!BboxAppisStandAloneMode()) {
        DVRIPCToUISend(ZVBB_UI_REC_ERROR);
        return 1;
    }
    // Alone, the recorder ends and the board starts it again without the
    // start-up sounds.
    if (g_pBbAppInst)
        g_pBbAppInst->silentRestart = 1;
    DvrMsg exit {DVR_EXIT, nullptr, 0};
    if (!DVRMessageSend(queue, &exit))
        std::printf("DvrStopCallBack message send error\n");
    return 1;
}

int DvrExtProc(void* data, int size)
{
    std::printf("DvrExtProc data(%p) size(%d)\n", data, size);
    return 1;
}

int DvrAudioExtProc(void* data, int size)
{
    std::printf("DvrAudioExtProc data(%p) size(%d)\n", data, size);
    return 1;
}

// The memset leaves every callback that is not assigned below null.
void DvrFillCallbacks(ZVDVR_CALLBACK* r, DVR_MSG_HANDLE queue)
{
    std::memset(r, 0, sizeof *r);
    r->stop = DvrStopCallBack;
    r->makeInfName = MakeINFFileName;
    r->makeEvtName = MakeEVTFileName;
    r->makePrkName = MakePRKFileName;
    r->makeEvtJpgName = MakeEventJPGFileName;
    r->makeUsrJpgName = MakeUserJPGFileName;
    r->makeUsrName = MakeUSRFileName;
    r->makeBackupName = MakeBackUPFileName;
    r->makeSubName = MakeSUBFileName;
    r->infDone = INFRecDoneCallback;
    r->evtDone = EVTRecDoneCallback;
    r->prkDone = ParkRecDoneCallback;
    r->evtJpgDone = EventJPGRecDoneCallback;
    r->usrJpgDone = UserJPGRecDoneCallback;
    r->usrDone = UsrRecDoneCallback;
    r->backupDone = BackUPRecDoneCallback;
    r->subDone = SUBRecDoneCallback;
    r->motionDetected = DvrMotionDetected;
    r->noMotion = DvrNoMotion;
    r->frameStamp[0] = DvrFrameStamp1;
    r->frameStamp[1] = DvrFrameStamp2;
    r->frameStamp[2] = DvrFrameStamp3;
    r->frameStamp[3] = DvrFrameStamp4;
    r->videoExtProc = DvrExtProc;
    r->audioExtProc = DvrAudioExtProc;
    r->ldwsNone = DvrLdwsNone;
    r->ldwsLeft = DvrLdwsWarningLeft;
    r->ldwsRight = DvrLdwsWarningRight;
    r->ldwsCalibrationTimeout = DvrLdwsCalibrationTimeout;
    // DvrStopCallBack casts its argument back to this queue.
    r->context = queue;
    r->useStream = g_DvrCfg.useStream;
}

DVR_HANDLE DvrCreate(DVR_MSG_HANDLE queue)
{
    ZVDVR_CALLBACK record;
    DvrFillCallbacks(&record, queue);
    // Cleared before the engine is created, so each new engine may report one stop of its own.
    g_stopReported.store(0);
    DVR_HANDLE handle = g_engine->create(&record);
    if (!handle)
        std::printf("DvrCreate out of memory\n");
    return handle;
}

int DvrSetDisp(DVR_HANDLE dvr, DvrDisplayParam* display)
{
    return dvr ? g_engine->setDisplayParam(dvr, display) : 0;
}

int DvrSetParam(DVR_HANDLE dvr, DvrRecParam* rec, DvrMediaParam* media)
{
    if (!dvr)
        return 0;
    // A null `rec` is traced as -1 for both values.
    ZV_TRACE(ZV_TRACE_INFO, "DvrSetParam rec=%d infsec=%d\n", rec ? rec->startWrite : -1, rec ? rec->infRecMs : -1);
    return g_engine->setParam(dvr, rec, media);
}

int DvrStart(DVR_HANDLE dvr)
{
    if (!dvr)
        return 0;
    int started = g_engine->record(dvr);
    // Only a successful start marks the engine running. A refused start leaves data-track writes
    // blocked.
    if (started)
        g_running.store(1);
    ZV_TRACE(ZV_TRACE_INFO, "DvrStart result(%d)\n", started);
    return started;
}

int DvrStop(DVR_HANDLE dvr, int flushMs)
{
    if (!dvr)
        return 0;
    // No data-track write may be inside the engine once it stops.
    BboxAppDataLock();
    g_running.store(0);
    BboxAppDataUnlock();
    ZV_TRACE(ZV_TRACE_INFO, "DvrStop flush(%d)\n", flushMs);
    return g_engine->stop(dvr, flushMs);
}

int DvrDestroy(DVR_HANDLE dvr)
{
    if (!dvr)
        return 0;
    // Same as in DvrStop, so no write reaches an engine that is being destroyed.
    BboxAppDataLock();
    g_running.store(0);
    BboxAppDataUnlock();
    return g_engine->destroy(dvr);
}

int DvrEvent(DVR_HANDLE dvr)
{
    return dvr ? g_engine->event(dvr) : 0;
}

int DvrStartInfRec(DVR_HANDLE dvr)
{
    return dvr ? g_engine->startInfRec(dvr) : 0;
}

int DvrStopInfRec(DVR_HANDLE dvr)
{
    return dvr ? g_engine->stopInfRec(dvr) : 0;
}

int DvrStartParkRec(DVR_HANDLE dvr)
{
    return dvr ? g_engine->startParkRec(dvr) : 0;
}

int DvrStopParkRec(DVR_HANDLE dvr)
{
    return dvr ? g_engine->stopParkRec(dvr) : 0;
}

int DvrStartUserRec(DVR_HANDLE dvr, int ms)
{
    return dvr ? g_engine->startUserRec(dvr, ms) : 0;
}

int DvrStopUserRec(DVR_HANDLE dvr)
{
    return dvr ? g_engine->stopUserRec(dvr) : 0;
}

int DvrPutData(DVR_HANDLE dvr, const void* data, int size)
{
    return dvr ? g_engine->putData(dvr, data, size) : 0;
}

int DvrEnableMD(DVR_HANDLE dvr, int channel, int on)
{
    return dvr ? g_engine->enableMD(dvr, channel, on) : 0;
}

int DvrSetLinkToStreaming(DVR_HANDLE dvr, int useStream)
{
    return dvr ? g_engine->setLinkToStreaming(dvr, useStream) : 0;
}

int DvrSetFpsPreviewToStreaming(int fps)
{
    // Takes no handle, so it goes to the engine table directly without a null check.
    return g_engine->setFpsPreviewToStreaming(fps);
}

int DvrSetAudioExtTrans(DVR_HANDLE dvr, int on)
{
    return dvr ? g_engine->setAudioExtTrans(dvr, on) : 0;
}

int DvrRepairFile(const char* path)
{
    // A null path gives -1, the same value as "not repairable".
    return path ? g_engine->repairFile(path) : -1;
}
