// The recording engine's own calls that the core makes directly (not
// through the wrappers of dvr.h).
//
// STAND-IN: replaced by the engine library's header and library when it
// lands; until then each call notes itself (standin.h) and succeeds.
// Thread contract: main thread, except the streaming calls of the IPC task.
#pragma once

#include "dvr_config.h"

int ZVDVR_SetLinkToStreaming(void* handle, int useStream);
int ZVDVR_SetDisplayParam(void* handle, DvrDisplayParam* display);
int ZVDVR_SetFpsPreviewToStreaming(int fps);
int ZVDVR_SetAudioExtTrans(void* handle, int on);
int ZVDVR_StartUserRec(void* handle, int ms);
int ZVDVR_StopUserRec(void* handle);
int ZVDVR_EnableMD(void* handle, int channel, int on);
