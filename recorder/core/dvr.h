// Wrappers of the recording engine as the recorder's core calls them. Each
// does nothing (and returns 0) when the handle is null.
//
// STAND-IN: until the engine wrappers land, these only note the call
// (standin.h) and return success.
// Thread contract: mode changes from the main thread only; DvrPutData from
// the main thread or the data-track writer under its lock.
#pragma once

#include "dvr_config.h"
#include "dvr_message.h"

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
int DvrPutData(DVR_HANDLE dvr, const void* data, int size);
