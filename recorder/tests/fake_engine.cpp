#include "fake_engine.h"

#include "standin.h"

#include <cstring>

namespace zvtest {
namespace {

// A copy rather than a pointer, so it outlives the caller's struct; zeroed each time a FakeEngine
// is built.
ZVDVR_CALLBACK g_callbacks;
int g_engine;  // its address stands for the engine handle

// Used by the entries that take only the handle: logs the bare name.
int Note(const char* name)
{
    return static_cast<int>(standin::Call(name, 1));
}

const DvrEngineCalls kFake = {
    [](const ZVDVR_CALLBACK* c) -> ZVDVR_HANDLE {
        std::memcpy(&g_callbacks, c, sizeof g_callbacks);
        // Setting the "ZVDVR_Create" result to 0 makes creation fail with a null handle.
        return standin::Call("ZVDVR_Create", 1) ? &g_engine : nullptr;
    },
    [](ZVDVR_HANDLE) { return Note("ZVDVR_Destroy"); },
    [](ZVDVR_HANDLE, const ZVDVR_DISPLAY_PARAM* d) {
        // Both display windows go into one log line, each as x,y,widthxheight,on,layer,device.
        return static_cast<int>(standin::Call("ZVDVR_SetDisplayParam", 1, "%d,%d,%dx%d,%d,%d,%s %d,%d,%dx%d,%d,%d,%s",
            d->window[0].x, d->window[0].y, d->window[0].width, d->window[0].height, d->window[0].on,
            d->window[0].layer, d->window[0].device, d->window[1].x, d->window[1].y, d->window[1].width,
            d->window[1].height, d->window[1].on, d->window[1].layer, d->window[1].device));
    },
    [](ZVDVR_HANDLE, const ZVDVR_REC_PARAM* rec, const ZVDVR_MEDIA_PARAM*) {
        // A null record logs rec=-1.
        return static_cast<int>(standin::Call("ZVDVR_SetParam", 1, "rec=%d", rec ? rec->startWrite : -1));
    },
    [](ZVDVR_HANDLE) { return Note("ZVDVR_Record"); },
    [](ZVDVR_HANDLE, int ms) { return static_cast<int>(standin::Call("ZVDVR_Stop", 1, "%d", ms)); },
    [](ZVDVR_HANDLE) { return Note("ZVDVR_Event"); },
    [](ZVDVR_HANDLE) { return Note("ZVDVR_StartInfRec"); },
    [](ZVDVR_HANDLE) { return Note("ZVDVR_StopInfRec"); },
    [](ZVDVR_HANDLE) { return Note("ZVDVR_StartParkRec"); },
    [](ZVDVR_HANDLE) { return Note("ZVDVR_StopParkRec"); },
    [](ZVDVR_HANDLE, int ms) { return static_cast<int>(standin::Call("ZVDVR_StartUserRec", 1, "%d", ms)); },
    [](ZVDVR_HANDLE) { return Note("ZVDVR_StopUserRec"); },
    [](ZVDVR_HANDLE, const void*, int size) {
        return static_cast<int>(standin::Call("ZVDVR_PutData", 1, "%d", size));
    },
    [](ZVDVR_HANDLE, int channel, int on) {
        return static_cast<int>(standin::Call("ZVDVR_EnableMD", 1, "%d %d", channel, on));
    },
    [](ZVDVR_HANDLE, int use) { return static_cast<int>(standin::Call("ZVDVR_SetLinkToStreaming", 1, "%d", use)); },
    [](int fps) { return static_cast<int>(standin::Call("ZVDVR_SetFpsPreviewToStreaming", 1, "%d", fps)); },
    [](ZVDVR_HANDLE, int on) { return static_cast<int>(standin::Call("ZVDVR_SetAudioExtTrans", 1, "%d", on)); },
    [](const char* path) { return static_cast<int>(standin::Call("ZVDVR_RepairFile", 1, "%s", path)); },
};

}  // namespace

FakeEngine::FakeEngine() : m_previous(DvrSetEngineCalls(&kFake))
{
    // Zeroed so a test that never reaches create does not see an earlier test's callbacks.
    std::memset(&g_callbacks, 0, sizeof g_callbacks);
}

FakeEngine::~FakeEngine()
{
    DvrSetEngineCalls(m_previous);
}

const ZVDVR_CALLBACK& FakeEngine::Callbacks()
{
    return g_callbacks;
}

}  // namespace zvtest
