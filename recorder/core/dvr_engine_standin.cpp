// STAND-IN calls of the recording engine library: note the call, succeed.
#include "dvr_engine_standin.h"

#include "standin.h"

// Stands in for recording-engine calls. Each call passes its name and 1 to standin::Call, plus a
// printf-style format and the call's arguments where it has any, and returns as int what Call
// gives back. ZVDVR_SetDisplayParam writes out both display windows: position, size, on flag,
// layer and device.
int ZVDVR_SetLinkToStreaming(void*, int useStream)
{
    return static_cast<int>(standin::Call("ZVDVR_SetLinkToStreaming", 1, "%d", useStream));
}

int ZVDVR_SetDisplayParam(ZVDVR_HANDLE, const ZVDVR_DISPLAY_PARAM* d)
{
    // A null record is noted by name alone, so the long format below is never given fields read
    // through a null pointer.
    if (!d)
        return static_cast<int>(standin::Call("ZVDVR_SetDisplayParam", 1));
    return static_cast<int>(standin::Call("ZVDVR_SetDisplayParam", 1, "%d,%d,%dx%d,%d,%d,%s %d,%d,%dx%d,%d,%d,%s",
        d->window[0].x, d->window[0].y, d->window[0].width, d->window[0].height, d->window[0].on,
        d->window[0].layer, d->window[0].device, d->window[1].x, d->window[1].y, d->window[1].width,
        d->window[1].height, d->window[1].on, d->window[1].layer, d->window[1].device));
}

int ZVDVR_SetFpsPreviewToStreaming(int fps)
{
    return static_cast<int>(standin::Call("ZVDVR_SetFpsPreviewToStreaming", 1, "%d", fps));
}

int ZVDVR_SetAudioExtTrans(void*, int on)
{
    return static_cast<int>(standin::Call("ZVDVR_SetAudioExtTrans", 1, "%d", on));
}

int ZVDVR_StartUserRec(void*, int ms)
{
    return static_cast<int>(standin::Call("ZVDVR_StartUserRec", 1, "%d", ms));
}

int ZVDVR_StopUserRec(void*)
{
    return static_cast<int>(standin::Call("ZVDVR_StopUserRec", 1));
}

int ZVDVR_EnableMD(void*, int channel, int on)
{
    return static_cast<int>(standin::Call("ZVDVR_EnableMD", 1, "%d %d", channel, on));
}
