// The player handle and the pipeline functions behind the ZVMP_ calls.
//
// Thread contract: the control thread owns the handle and builds, changes
// and tears down the pipeline. GStreamer's streaming threads run the pad
// callbacks (which add and remove chains under `padLock`) and the bus
// handler (which reads the callback and sets `eosSent`). The trick thread
// seeks the pipeline between the control thread's calls; ZVMPGst_Stop joins
// it before the pipeline goes.
#pragma once

#include "zv_trace.h"
#include "zvbbipc.h"
#include "zvmp.h"

#include <gst/gst.h>
#include <semaphore.h>

#include <atomic>
#include <mutex>

enum ZVMPMediaType {
    ZVMP_MEDIA_AVI = 0,
    ZVMP_MEDIA_MP4 = 1,
    ZVMP_MEDIA_JPEG = 2,
    ZVMP_MEDIA_PUSH = 3,
    ZVMP_MEDIA_NONE = 5,
};

constexpr int kZvmpChains = 4;  // only chains 0 and 1 are ever built

struct ZVMPGstState {
    GstBus* bus = nullptr;
    GstElement* pipeline = nullptr;
    GstElement* typefind = nullptr;
    GstElement* fakesink = nullptr;
    GstElement* filesrc = nullptr;
    GstElement* demux = nullptr;
    GstElement* vqueue[kZvmpChains] = {};
    GstElement* vparse[kZvmpChains] = {};
    GstElement* vdecode[kZvmpChains] = {};
    GstElement* vconvert[kZvmpChains] = {};
    GstElement* vsink[kZvmpChains] = {};
    GstElement* videntity[kZvmpChains] = {};
    GstElement* aqueue = nullptr;
    GstElement* avolume = nullptr;
    GstElement* aconvert = nullptr;
    GstElement* aresample = nullptr;
    GstElement* asink = nullptr;
    int videoPads = 0;      // video pads counted (track mask 0)
    int videoPadIndex = 0;  // video pads seen so far
    int linkedChains = 0;   // video chains linked to a pad
    bool audioLinked = false;
    std::atomic<int> bufferingPercent{100};
    GstElement* vsrc[kZvmpChains] = {};
    GstElement* asrc = nullptr;
};

struct ZVMPContext {
    ZVMPGstState gst;
    ZVMPCallback callback = nullptr;
    ZVMPMediaParam media{};
    ZVMPMediaInfo info{};
    ZVMPDisplayParam display{};
    int mediaType = ZVMP_MEDIA_NONE;
    ZVBBShmHandle frameShm = 0;
    void* frameShmAddress = nullptr;
    sem_t* frameSem = nullptr;
    int pushMode = 0;

    std::mutex padLock;               // pad callbacks against each other and the control thread
    std::atomic<bool> eosSent{false}; // end of stream reported for this play
    std::atomic<bool> playing{false}; // playing started was reported for this play
};

void ZVMPGst_Init(ZVMPContext* handle);
int ZVMPGst_Play(ZVMPContext* handle);
int ZVMPGst_Stop(ZVMPContext* handle);
int ZVMPGst_Pause(ZVMPContext* handle);
int ZVMPGst_Resume(ZVMPContext* handle);
int ZVMPGst_Seek(ZVMPContext* handle, int mode, int value);
int ZVMPGst_FF(ZVMPContext* handle, int on);
int ZVMPGst_Rewind(ZVMPContext* handle, int on);
int ZVMPGst_SetDisplay(ZVMPContext* handle, const ZVMPDisplayParam* display);
int ZVMPGst_GetStreamLen(ZVMPContext* handle, int* ms);
int ZVMPGst_GetStreamPos(ZVMPContext* handle, int* ms);
int ZVMPGst_RequestFrameData(ZVMPContext* handle, ZVMPFrameRequestParam* request);
int ZVMPGst_PushData(ZVMPContext* handle, const ZVMPPushData* data);
int ZVMPGst_DotFile(ZVMPContext* handle, const char* directory);

// Trace lines of the pipeline name its main source, as the board's logs expect.
#define MPGST_TRACE(level, ...) ZV_Trace("player/zvmpgst.cpp", __LINE__, __func__, 0, level, __VA_ARGS__)

// Shared by the pipeline's parts (zvmpgst*.cpp).
GstElement* mpgst_make(const char* factory, const char* name);
// The pipeline for the handle's media (zvmpgst_build.cpp); `detect` finds
// the file's type first. False when it cannot be built.
bool mpgst_pipeline_create(ZVMPContext* handle, bool detect);
// Push mode: the application sources and their caps.
void mpgst_setup_push_source(ZVMPContext* handle, GstElement* source, GstCaps* caps);
GstCaps* mpgst_video_caps(const ZVMPMediaInfo& info, int track);
GstCaps* mpgst_audio_caps(const ZVMPMediaInfo& info);
int mpgst_stream_pause(ZVMPContext* handle);
int mpgst_stream_resume(ZVMPContext* handle);
int mpgst_stream_seek(ZVMPContext* handle, int ms);
// Where a seek of `mode` (0 absolute ms, 1 relative ms, 2 percent) with
// `value` lands in a stream of `length` ms played at `position` ms; false
// for an unknown mode.
bool mpgst_seek_target(int mode, int value, int length, int position, int* target);
int mpgst_stream_length(ZVMPContext* handle, int* ms);
int mpgst_stream_position(ZVMPContext* handle, int* ms);
void mpgst_stream_volume(ZVMPContext* handle, double volume);
void mpgst_trick_stop();
const char* mpgst_state_to_string(GstState state);
// Reports end of stream once per play.
void mpgst_report_eos(ZVMPContext* handle);

// The display sink "zvdusink" (zvmp_sink.cpp), registered by ZVMPGst_Init.
void ZVMPSinkRegister();
// Shows the sink's last frame again with its current window (after the
// window changed). False when it has none.
bool ZVMPSinkRedraw(GstElement* sink);

// Tests and tools: the time between fast-forward / rewind steps (500 ms
// unless changed).
void ZVMPGstSetTrickInterval(int ms);
