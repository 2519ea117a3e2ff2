// Wrappers of the recording engine (libzvdvr) as the recorder calls them.
// Each does nothing (and returns 0) when the handle is null. DvrCreate fills
// the engine's callback record with the recorder's naming, completion,
// motion, frame-stamp and lane callbacks and its stop callback.
//
// The engine-running flag is set by a successful DvrStart and cleared by
// DvrStop before the engine stops; data-track writes check it under the
// data lock (BboxAppWriteDataStream), so no write reaches an engine that is
// stopping.
//
// Thread contract: mode changes (create, parameters, start, stop, event,
// continuous/parking/manual recording, motion detection) from the main
// thread; DvrPutData from the main thread or the data-track writer; the
// streaming calls also from the IPC task. The engine table is set by tests
// before any engine call.
#pragma once

#include "dvr_config.h"
#include "dvr_message.h"
#include "zvdvr.h"

typedef void* DVR_HANDLE;

DVR_HANDLE DvrCreate(DVR_MSG_HANDLE queue);
int DvrSetDisp(DVR_HANDLE dvr, DvrDisplayParam* display);
int DvrSetParam(DVR_HANDLE dvr, DvrRecParam* rec, DvrMediaParam* media);
int DvrStart(DVR_HANDLE dvr);
int DvrStop(DVR_HANDLE dvr, int flushMs);
int DvrDestroy(DVR_HANDLE dvr);
int DvrEvent(DVR_HANDLE dvr);
int DvrStartInfRec(DVR_HANDLE dvr);
int DvrStopInfRec(DVR_HANDLE dvr);
int DvrStartParkRec(DVR_HANDLE dvr);
int DvrStopParkRec(DVR_HANDLE dvr);
int DvrStartUserRec(DVR_HANDLE dvr, int ms);
int DvrStopUserRec(DVR_HANDLE dvr);
int DvrPutData(DVR_HANDLE dvr, const void* data, int size);
int DvrEnableMD(DVR_HANDLE dvr, int channel, int on);
int DvrSetLinkToStreaming(DVR_HANDLE dvr, int useStream);
int DvrSetFpsPreviewToStreaming(int fps);
int DvrSetAudioExtTrans(DVR_HANDLE dvr, int on);
// Repairs a recording cut by a power loss: 1 repaired, 0 nothing to do,
// -1 not repairable (left as it is).
int DvrRepairFile(const char* path);

// 1 between a successful DvrStart and the next DvrStop.
int DvrIsRunning();

// The callback record DvrCreate hands to the engine.
void DvrFillCallbacks(ZVDVR_CALLBACK* record, DVR_MSG_HANDLE queue);
// The engine's stop callback: acts once per run (engineStopReported).
int DvrStopCallBack(void* context);
int DvrExtProc(void* data, int size);
int DvrAudioExtProc(void* data, int size);

// The engine calls the wrappers make. The real engine unless a test sets
// another table (null restores the engine); returns the previous table.
struct DvrEngineCalls {
    ZVDVR_HANDLE (*create)(const ZVDVR_CALLBACK* callbacks);
    int (*destroy)(ZVDVR_HANDLE handle);
    int (*setDisplayParam)(ZVDVR_HANDLE handle, const ZVDVR_DISPLAY_PARAM* display);
    int (*setParam)(ZVDVR_HANDLE handle, const ZVDVR_REC_PARAM* rec, const ZVDVR_MEDIA_PARAM* media);
    int (*record)(ZVDVR_HANDLE handle);
    int (*stop)(ZVDVR_HANDLE handle, int flushMs);
    int (*event)(ZVDVR_HANDLE handle);
    int (*startInfRec)(ZVDVR_HANDLE handle);
    int (*stopInfRec)(ZVDVR_HANDLE handle);
    int (*startParkRec)(ZVDVR_HANDLE handle);
    int (*stopParkRec)(ZVDVR_HANDLE handle);
    int (*startUserRec)(ZVDVR_HANDLE handle, int ms);
    int (*stopUserRec)(ZVDVR_HANDLE handle);
    int (*putData)(ZVDVR_HANDLE handle, const void* data, int size);
    int (*enableMD)(ZVDVR_HANDLE handle, int channel, int on);
    int (*setLinkToStreaming)(ZVDVR_HANDLE handle, int useStream);
    int (*setFpsPreviewToStreaming)(int fps);
    int (*setAudioExtTrans)(ZVDVR_HANDLE handle, int on);
    int (*repairFile)(const char* path);
};
const DvrEngineCalls* DvrSetEngineCalls(const DvrEngineCalls* calls);
