// libzvmp: plays recordings (AVI and MP4/3GP with H.264 video and optional
// sound, JPEG stills) and live H.264 / PCM data handed in by the caller,
// shows the video in the board's video planes and cuts zoomed images out of
// the last shown frame for the UI's magnifier.
//
// Thread contract: the ZVMP_ calls come from one control thread (the player
// program's); the event callback is called from GStreamer's streaming
// threads and from the control thread. Frame requests are serialised by the
// handle's semaphore; fast forward and rewind run in a thread of their own.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The records below cross process boundaries (the player program receives
// them from the UI): sizes and offsets are fixed.

// What to play: 140 bytes.
struct ZVMPMediaParam {
    char path[128];           // NUL-terminated
    std::uint32_t startMs;    // non-zero and below the length: start there
    std::uint32_t vtrack;     // bit i shows video track i; 0 only counts the tracks
    std::int32_t pushMode;    // non-zero: media come from ZVMP_PushData
};
static_assert(sizeof(ZVMPMediaParam) == 140, "media parameters are 140 bytes");

// Push-mode stream description: 56 bytes.
struct ZVMPVideoInfo {
    std::int32_t width;
    std::int32_t height;
    std::int32_t fps;
    std::int32_t zero;  // must be 0
};
struct ZVMPMediaInfo {
    std::int32_t videoCount;   // at most 2 are used
    std::int32_t audioPresent;
    ZVMPVideoInfo video[2];
    std::int32_t sampleRate;
    std::int32_t channels;
    std::int32_t bits;         // sample width, also the depth
    std::int32_t audioValid;   // 1: the audio description is valid
};
static_assert(sizeof(ZVMPMediaInfo) == 56, "media information is 56 bytes");

// One video window: 20 bytes.
struct ZVMPWindow {
    std::uint16_t left;
    std::uint16_t top;
    std::uint16_t width;
    std::uint16_t height;
    std::int32_t enable;
    std::int32_t secondary;  // use the secondary display window, else the primary
    std::int32_t order;      // stacking: the higher number lies on top (0: by window index)
};

enum ZVMPOutput { ZVMP_OUTPUT_LCD = 0, ZVMP_OUTPUT_HDMI = 1, ZVMP_OUTPUT_TV = 2 };

// Where to show the video: 60 bytes.
struct ZVMPDisplayParam {
    ZVMPWindow window[2];   // window i shows video track i
    std::int32_t device;    // ZVMPOutput
    char fbDevice[16];      // filled in by ZVMP_SetDisplay
};
static_assert(sizeof(ZVMPDisplayParam) == 60, "display parameters are 60 bytes");

enum ZVMPFrameFormat { ZVMP_FRAME_YUV420 = 0, ZVMP_FRAME_RGB565 = 1, ZVMP_FRAME_RGB888 = 2 };

// A frame request and its answer: 28 bytes.
struct ZVMPFrameRequestParam {
    std::uint16_t dispWidth;   // size of the area the touch point refers to
    std::uint16_t dispHeight;
    std::uint16_t x;           // in: touch point; out: the point inside the image
    std::uint16_t y;
    std::uint16_t width;       // in: wanted size (rounded up to 16); out: the size used
    std::uint16_t height;
    std::uint32_t size;        // out: image bytes
    float zoom;                // 0 no scaling, 1 no image, else the factor (up to 10)
    std::int32_t format;       // ZVMPFrameFormat
    std::int32_t layer;        // video track 0 ... 2; larger values mean 0
};
static_assert(sizeof(ZVMPFrameRequestParam) == 28, "frame request is 28 bytes");

// Video tracks are numbered from 0; masks use bit (1 << index).
typedef enum { ZVMP_TRACK_INDEX_0 = 0, ZVMP_TRACK_INDEX_1 = 1 } ZVMPTrackIndexType;

enum ZVMPPushKind { ZVMP_PUSH_VIDEO = 0, ZVMP_PUSH_AUDIO = 1 };

// One packet of push mode (in-process only).
struct ZVMPPushData {
    std::int32_t kind;         // ZVMPPushKind
    std::int32_t reserved0;
    std::int32_t track;        // video track index
    std::int32_t reserved1;
    std::uint64_t timestampNs;
    std::uint32_t durationNs;
    const void* data;
    std::uint32_t size;        // 0 ends that stream
};

// Callback messages (ids of zvbb_msg.h): 0x5001 playing (int: linked video
// tracks), 0x5002 stopped, 0x5003 end of stream, 0x5006 tracks counted
// (int), 0x5007 frame request done (ZVMPFrameRequestParam).
typedef void (*ZVMPCallback)(int messageId, void* data, int size);

typedef struct ZVMPContext* ZVMP_HANDLE;

ZVMP_HANDLE ZVMP_Create(ZVMPCallback callback);
void ZVMP_Destroy(ZVMP_HANDLE handle);
int ZVMP_SetMedia(ZVMP_HANDLE handle, const ZVMPMediaParam* media);
int ZVMP_SetMediaInfo(ZVMP_HANDLE handle, const ZVMPMediaInfo* info);
int ZVMP_SetDisplay(ZVMP_HANDLE handle, ZVMPDisplayParam* display);
int ZVMP_Play(ZVMP_HANDLE handle);
int ZVMP_Stop(ZVMP_HANDLE handle);
int ZVMP_Pause(ZVMP_HANDLE handle);
int ZVMP_Resume(ZVMP_HANDLE handle);
// mode 0 absolute ms, 1 relative ms, 2 percent of the length.
int ZVMP_Seek(ZVMP_HANDLE handle, int mode, int value);
int ZVMP_FF(ZVMP_HANDLE handle, int on);
int ZVMP_Rewind(ZVMP_HANDLE handle, int on);
int ZVMP_GetStreamLen(ZVMP_HANDLE handle, int* ms);
int ZVMP_GetStreamPos(ZVMP_HANDLE handle, int* ms);
int ZVMP_RequestFrameData(ZVMP_HANDLE handle, ZVMPFrameRequestParam* request);
// 0 accepted, -1 failure, -2 retry later.
int ZVMP_PushData(ZVMP_HANDLE handle, const ZVMPPushData* data);

// The frame-buffer device of each output as "/proc/fb" listed it at the
// last ZVMP_Create ("" when not found).
const char* ZVMP_FbDevice(int output);

}  // extern "C"
