// The ZVDVR_* calls: checks of the handle and arguments, then the engine.
#include "zvdvr.h"

#include "engine.h"
#include "engine_hooks.h"
#include "zv_trace.h"

#include <cstdio>
#include <new>

using zvdvr::Engine;
using zvdvr::MonotonicNow;

namespace {

// Get only traces a null handle. Any other value is cast unchecked, so callers must pass a handle
// from ZVDVR_Create that has not been destroyed.
Engine* Get(ZVDVR_HANDLE handle)
{
    if (!handle)
        ZV_TRACE(ZV_TRACE_ERROR, "null engine handle\n");
    return static_cast<Engine*>(handle);
}

}  // namespace

// Null callbacks become an all-zero record, meaning no callbacks. The nothrow new returns null
// when allocation fails, and that becomes a 0 handle.
ZVDVR_HANDLE ZVDVR_Create(const ZVDVR_CALLBACK* callbacks)
{
    ZVDVR_CALLBACK none{};
    Engine* engine = new (std::nothrow) Engine(callbacks ? *callbacks : none);
    if (!engine)
        std::printf("DvrCreate out of memory\n");
    return engine;
}

int ZVDVR_Destroy(ZVDVR_HANDLE handle)
{
    Engine* e = Get(handle);
    if (!e)
        return 0;
    // The handle is dangling after this, so no ZVDVR_* call may use it again.
    delete e;
    return 1;
}

int ZVDVR_SetDisplayParam(ZVDVR_HANDLE handle, const ZVDVR_DISPLAY_PARAM* display)
{
    Engine* e = Get(handle);
    // Short-circuit && returns 0 for a null handle or record without calling the engine; the
    // engine's bool becomes 1 or 0.
    return e && display && e->setDisplay(*display);
}

int ZVDVR_SetParam(ZVDVR_HANDLE handle, const ZVDVR_REC_PARAM* rec, const ZVDVR_MEDIA_PARAM* media)
{
    Engine* e = Get(handle);
    return e && rec && media && e->setParam(*rec, *media);
}

int ZVDVR_Record(ZVDVR_HANDLE handle)
{
    Engine* e = Get(handle);
    return e && e->record();
}

int ZVDVR_Stop(ZVDVR_HANDLE handle, int flushMs)
{
    Engine* e = Get(handle);
    return e && e->stop(flushMs);
}

int ZVDVR_Event(ZVDVR_HANDLE handle)
{
    Engine* e = Get(handle);
    // Event only works while running. It stamps the writer with the current monotonic time, then
    // takes stills with `true`; StartUserRec passes `false`.
    if (!e || !e->running())
        return 0;
    e->writer().event(MonotonicNow());
    e->takeStills(true);
    return 1;
}

// This macro generates the writer calls that take no argument: each refuses a stopped engine, then
// passes the current monotonic time to the writer method.
#define ZVDVR_WRITER_CALL(name, call)          \
    int name(ZVDVR_HANDLE handle)              \
    {                                          \
        Engine* e = Get(handle);               \
        if (!e || !e->running())               \
            return 0;                          \
        e->writer().call(MonotonicNow());      \
        return 1;                              \
    }
ZVDVR_WRITER_CALL(ZVDVR_StartInfRec, startInf)
ZVDVR_WRITER_CALL(ZVDVR_StopInfRec, stopInf)
ZVDVR_WRITER_CALL(ZVDVR_StartParkRec, startPark)
ZVDVR_WRITER_CALL(ZVDVR_StopParkRec, stopPark)
ZVDVR_WRITER_CALL(ZVDVR_StopUserRec, stopUser)
#undef ZVDVR_WRITER_CALL

int ZVDVR_StartUserRec(ZVDVR_HANDLE handle, int ms)
{
    Engine* e = Get(handle);
    // A user recording with no positive length is refused before the writer is touched.
    if (!e || !e->running() || ms <= 0)
        return 0;
    e->writer().startUser(MonotonicNow(), ms);
    e->takeStills(false);
    return 1;
}

int ZVDVR_PutData(ZVDVR_HANDLE handle, const void* data, int size)
{
    Engine* e = Get(handle);
    return e && e->putData(data, size);
}

int ZVDVR_EnableMD(ZVDVR_HANDLE handle, int channel, int on)
{
    Engine* e = Get(handle);
    return e && e->enableMotion(channel, on != 0);
}

// Streaming lies outside this system: the calls are accepted and traced.
int ZVDVR_SetLinkToStreaming(ZVDVR_HANDLE handle, int useStream)
{
    ZV_TRACE(ZV_TRACE_INFO, "streaming link %d (handle %p)\n", useStream, handle);
    // Any non-null handle gets 1; the handle is not dereferenced.
    return handle != nullptr;
}

int ZVDVR_SetFpsPreviewToStreaming(int fps)
{
    ZV_TRACE(ZV_TRACE_INFO, "streaming preview %d fps\n", fps);
    return 1;
}

int ZVDVR_ChangedataSendToStreaming(int channel)
{
    ZV_TRACE(ZV_TRACE_INFO, "streaming channel %d\n", channel);
    // Only channels 0 and 1 are accepted; the call has no other effect beyond the trace.
    return channel == 0 || channel == 1;
}

int ZVDVR_DisableSendToStreaming(void)
{
    ZV_TRACE(ZV_TRACE_INFO, "streaming off\n");
    return 1;
}

int ZVDVR_SetAudioExtTrans(ZVDVR_HANDLE handle, int on)
{
    Engine* e = Get(handle);
    if (!e)
        return 0;
    ZV_TRACE(ZV_TRACE_INFO, "sound to external processing %d\n", on);
    // Unlike the recording calls, this one and the lane-departure calls below do not require a
    // running engine.
    e->setAudioExtTrans(on != 0);
    return 1;
}

int ZVDVR_EnableLdws(ZVDVR_HANDLE handle, int on)
{
    Engine* e = Get(handle);
    if (!e)
        return 0;
    e->lanes().enable(on != 0, MonotonicNow());
    return 1;
}

int ZVDVR_GetStateLdws(ZVDVR_HANDLE handle, int* state)
{
    Engine* e = Get(handle);
    // A null `state` pointer is refused, so it is never written through.
    if (!e || !state)
        return 0;
    *state = e->lanes().state();
    return 1;
}

int ZVDVR_GetValueLdws(ZVDVR_HANDLE handle, int id, std::int32_t* value)
{
    Engine* e = Get(handle);
    // The id and value pointer pass through unchecked here to lanes().getValue.
    return e && e->lanes().getValue(id, value);
}

int ZVDVR_SetValueLdws(ZVDVR_HANDLE handle, int id, std::int32_t value)
{
    Engine* e = Get(handle);
    return e && e->lanes().setValue(id, value);
}

int ZVDVR_ResetLdws(ZVDVR_HANDLE handle, int mode)
{
    Engine* e = Get(handle);
    if (!e)
        return 0;
    // The mode is passed through unchanged to lanes().reset together with the current monotonic
    // time.
    e->lanes().reset(mode, MonotonicNow());
    return 1;
}

namespace zvdvr {

// These hooks live in namespace zvdvr and reuse Get's handle check; the factory is moved into the
// engine.
bool SetFrameSourceFactory(ZVDVR_HANDLE handle, FrameSourceFactory factory)
{
    Engine* e = Get(handle);
    if (!e)
        return false;
    e->setFrameSourceFactory(std::move(factory));
    return true;
}

bool SetAudioSource(ZVDVR_HANDLE handle, const std::string& launch)
{
    Engine* e = Get(handle);
    if (!e)
        return false;
    e->setAudioSource(launch);
    return true;
}

}  // namespace zvdvr
