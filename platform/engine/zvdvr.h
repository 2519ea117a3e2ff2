// libzvdvr: the recording engine of the board. Captures the cameras, stamps
// and encodes the frames, writes the recording files the recorder names,
// shows the preview, detects motion and lane departures. Records handed in
// are the recorder's parameter records; their layouts are fixed to the byte.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void* ZVDVR_HANDLE;

enum {
    ZVDVR_MAX_CHANNELS = 4,
    ZVDVR_MAX_WINDOWS = 4,
    ZVDVR_MAX_SUBSTREAMS = 2,
    // Size of the buffer a naming callback receives (names are shorter).
    ZVDVR_FILENAME_MAX = 256,
    // "Infinite" flush limit of ZVDVR_Stop.
    ZVDVR_STOP_WAIT_ALL = 2147483647,
};

// ---------------------------------------------------------------------------
// Display parameter record (308 bytes): four preview windows, then one int32.

struct ZVDVR_DISPLAY_WINDOW {
    std::int32_t layer;   // 1 top, 0 bottom
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    std::int32_t on;      // 1 shown, 0 hidden
    char device[52];      // frame buffer of the window ("/dev/fb0"), NUL-terminated
};

struct ZVDVR_DISPLAY_PARAM {
    ZVDVR_DISPLAY_WINDOW window[ZVDVR_MAX_WINDOWS];
    std::int32_t reserved;  // 304: always 0
};

// ---------------------------------------------------------------------------
// Recording parameter record (276 bytes).

struct ZVDVR_REC_PARAM {
    std::int32_t fileFormat;              // 0: 0 AVI
    std::int32_t startWrite;              // 4: 1 continuous files from the start, 0 preview only
    std::int32_t const8;                  // 8: 1
    std::int32_t jpegCapture[2];          // 12, 16: JPEG stills of channel 1, 2
    std::int32_t zero20[2];               // 20, 24
    std::int32_t jpegOnEvent;             // 28: event stills
    std::int32_t infRecMs;                // 32: continuous file length
    std::int32_t evtPreMs;                // 36: event pre-buffer
    std::int32_t evtRecMs;                // 40: event time after the call
    std::int32_t evtMaxMs;                // 44: longest event file
    std::int32_t parkRecMs;               // 48: parking recording time
    std::int32_t parkMaxMs;               // 52: longest parking file
    std::int32_t marginBufMs;             // 56: margin buffer
    std::int32_t motionDetect;            // 60: motion detection on
    std::int32_t motionChannel[4];        // 64: per channel (0 for USB cameras)
    std::int32_t motionSensitivity[4];    // 80
    std::int32_t motionThreshold[4];      // 96
    std::int32_t motionResizeRatio[4];    // 112
    std::int32_t const128[4];             // 128: 3 each
    std::int32_t extProc;                 // 144: hand frames to the external-processing callback
    std::int32_t extProcAreaUsed;         // 148
    std::int32_t extProcArea[4];          // 152: x1, y1, x2, y2
    std::int32_t const168[2];             // 168: 320, 240
    std::int32_t const176;                // 176: 50
    std::int32_t audioExtProc;            // 180
    std::int32_t directWrite;             // 184
    std::int32_t allTimeRec;              // 188
    std::int32_t backupWrite;             // 192: write backup clips
    std::int32_t backupPreMs;             // 196
    std::int32_t backupRecMs;             // 200
    std::int32_t const204;                // 204: 1
    std::int32_t integrity;               // 208
    std::uint8_t key[50];                 // 212: integrity key bytes
    std::uint8_t pad262[2];
    std::int32_t keyLength;               // 264
    std::int32_t ldws;                    // 268: lane departure warning on
    std::int32_t subRec;                  // 272: sub-stream recording on
};

// ---------------------------------------------------------------------------
// Media parameter record (1036 bytes).

struct ZVDVR_CHANNEL_PARAM {   // 140 bytes
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitrate;      // bit/s
    std::int32_t qp;           // lowest quantiser the encoder may use
    std::int32_t fps;
    std::int32_t intra;        // key-frame interval in ms
    std::int32_t zero24;
    char device[50];           // capture device ("/dev/video7")
    char uvcPreviewDevice[50];
    std::int32_t rotation;     // 0 or 180
    std::int32_t mirror;       // 0 or 1
    std::int32_t uvc;          // 1 = USB camera
};

struct ZVDVR_SUBSTREAM_PARAM {  // 36 bytes
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitrate;
    std::int32_t qp;
    std::int32_t fps;
    std::int32_t intra;
    std::int32_t zero[3];
};

struct ZVDVR_MEDIA_PARAM {
    std::int32_t channels;                              // 0: video channels (1..4)
    std::int32_t audioOn;                               // 4
    std::int32_t const8;                                // 8: 1
    ZVDVR_CHANNEL_PARAM channel[ZVDVR_MAX_CHANNELS];    // 12 + 140 k
    std::int32_t audioSampleRate;                       // 572
    std::int32_t audioChannels;                         // 576: 1
    std::int32_t audioBits;                             // 580: 16
    std::int32_t audioBitrate;                          // 584
    std::int32_t audioCodec;                            // 588: 3 (PCM)
    std::uint8_t reserved592[268];
    std::int32_t const860;                              // 860: 50
    std::int32_t const864;                              // 864: 409600
    std::uint8_t reserved868[24];
    ZVDVR_SUBSTREAM_PARAM sub[ZVDVR_MAX_SUBSTREAMS];    // 892, 928 (with sub recording)
    std::uint8_t reserved964[72];
};

// ---------------------------------------------------------------------------
// Callbacks. Unless a line says otherwise they run on the engine's threads
// (which thread calls which: platform/engine/README.md). `context` is the
// value of the record's `context` slot (the recorder's message queue).

// The engine stopped by itself (a camera failed). Called once per ZVDVR_Record.
typedef int (*ZVDVR_STOP_CB)(void* context);
// Writes the full path of a new file into `path` (ZVDVR_FILENAME_MAX bytes).
// `index` is the channel for stills, 0 otherwise. Leaving `path` untouched
// (empty) refuses the file: it is skipped and naming is tried again at the
// next file boundary.
typedef int (*ZVDVR_MAKE_NAME_CB)(void* context, int index, char* path);
// A file named by the matching naming callback is closed and complete.
typedef int (*ZVDVR_DONE_CB)(void* context, const char* path);
// Motion seen / no motion in the picture. The no-motion notice is repeated
// every second while the picture stays still.
typedef int (*ZVDVR_MOTION_CB)(void);
// Frame stamp: the frame's luma plane (line length `width`) before encoding.
typedef void (*ZVDVR_STAMP_CB)(std::uint8_t* luma, int width, int height);
// External processing of frames / audio (the frame's I420 bytes or PCM).
typedef int (*ZVDVR_EXTPROC_CB)(void* data, int size);

// Callback record handed to the lane-departure callbacks.
struct ZVDVR_LDWS_INFO {
    std::int32_t vanishingX, vanishingY;
    std::int32_t leftLane[4];       // x1, y1, x2, y2
    std::int32_t rightLane[4];
    std::int32_t calibrationArea[4];
    std::int32_t leftWarning[4];
    std::int32_t rightWarning[4];
    std::uint8_t unused[8];
    std::uint8_t warning;           // 0 none, 1 left, 2 right
    std::uint8_t status;            // 0 calibrating, 1 lanes found, 2 lanes lost
    std::uint8_t leftAngle;
    std::uint8_t rightAngle;
    std::uint8_t calibrationWidthGap;
    std::uint8_t calibrationHeightGap;
};
typedef int (*ZVDVR_LDWS_CB)(ZVDVR_LDWS_INFO* info);
// Lanes were not found within the calibration time.
typedef int (*ZVDVR_LDWS_TIMEOUT_CB)(void);

// Callback record of ZVDVR_Create: 33 slots, each one pointer or integer
// wide (132 bytes on the 32-bit board; pointer-sized slots on a 64-bit PC).
struct ZVDVR_CALLBACK {
    std::intptr_t zero0;                  // 0
    ZVDVR_STOP_CB stop;                   // 1
    ZVDVR_MAKE_NAME_CB makeInfName;       // 2: continuous ("tmp")
    ZVDVR_MAKE_NAME_CB makeEvtName;       // 3: event ("tmp")
    ZVDVR_MAKE_NAME_CB makePrkName;       // 4: parking ("tmp")
    ZVDVR_MAKE_NAME_CB makeEvtJpgName;    // 5: event still, index = channel
    ZVDVR_MAKE_NAME_CB makeUsrJpgName;    // 6: user still, index = channel
    ZVDVR_MAKE_NAME_CB makeUsrName;       // 7: manual
    ZVDVR_MAKE_NAME_CB makeBackupName;    // 8: backup clip
    ZVDVR_MAKE_NAME_CB makeSubName;       // 9: sub-stream file
    ZVDVR_DONE_CB infDone;                // 10
    ZVDVR_DONE_CB evtDone;                // 11
    ZVDVR_DONE_CB prkDone;                // 12
    ZVDVR_DONE_CB evtJpgDone;             // 13
    ZVDVR_DONE_CB usrJpgDone;             // 14
    ZVDVR_DONE_CB usrDone;                // 15
    ZVDVR_DONE_CB backupDone;             // 16
    ZVDVR_DONE_CB subDone;                // 17
    ZVDVR_MOTION_CB motionDetected;       // 18
    ZVDVR_MOTION_CB noMotion;             // 19
    ZVDVR_STAMP_CB frameStamp[4];         // 20..23: channels 1..4
    ZVDVR_EXTPROC_CB videoExtProc;        // 24
    ZVDVR_EXTPROC_CB audioExtProc;        // 25
    std::intptr_t zero26;                 // 26
    ZVDVR_LDWS_CB ldwsNone;               // 27
    ZVDVR_LDWS_CB ldwsLeft;               // 28
    ZVDVR_LDWS_CB ldwsRight;              // 29
    ZVDVR_LDWS_TIMEOUT_CB ldwsCalibrationTimeout;  // 30
    void* context;                        // 31: the recorder's message queue
    std::intptr_t useStream;              // 32: `usestream`
};

// ---------------------------------------------------------------------------
// Lane-departure value ids (ZVDVR_GetValueLdws / ZVDVR_SetValueLdws).
enum {
    ZVDVR_LDWS_WARNING = 0,           // read only: 0 none, 1 left, 2 right
    ZVDVR_LDWS_STATUS = 1,            // read only
    ZVDVR_LDWS_LCD_WIDTH = 2,
    ZVDVR_LDWS_LCD_HEIGHT = 3,
    ZVDVR_LDWS_VANISHING_X = 4,
    ZVDVR_LDWS_VANISHING_Y = 5,
    ZVDVR_LDWS_LEFT_ANGLE = 6,
    ZVDVR_LDWS_RIGHT_ANGLE = 7,
    ZVDVR_LDWS_CAL_WIDTH_GAP = 8,
    ZVDVR_LDWS_CAL_HEIGHT_GAP = 9,
    ZVDVR_LDWS_LEFT_LANE = 10,        // read: 4 values (x1, y1, x2, y2)
    ZVDVR_LDWS_RIGHT_LANE = 11,       // read: 4 values
    ZVDVR_LDWS_LEFT_WARNING = 12,     // read: 4 values
    ZVDVR_LDWS_RIGHT_WARNING = 13,    // read: 4 values
    ZVDVR_LDWS_CAL_AREA = 14,         // read: 4 values
    ZVDVR_LDWS_VALUE_COUNT = 15,
};

// ---------------------------------------------------------------------------
// Calls. Each returns nonzero on success unless noted.

ZVDVR_HANDLE ZVDVR_Create(const ZVDVR_CALLBACK* callbacks);   // 0 on failure
int ZVDVR_Destroy(ZVDVR_HANDLE handle);
int ZVDVR_SetDisplayParam(ZVDVR_HANDLE handle, const ZVDVR_DISPLAY_PARAM* display);
int ZVDVR_SetParam(ZVDVR_HANDLE handle, const ZVDVR_REC_PARAM* rec, const ZVDVR_MEDIA_PARAM* media);
int ZVDVR_Record(ZVDVR_HANDLE handle);
// Stops capture and closes every file, writing what is still queued for at
// most `flushMs` (0: close at once). Every file is complete afterwards.
int ZVDVR_Stop(ZVDVR_HANDLE handle, int flushMs);
int ZVDVR_Event(ZVDVR_HANDLE handle);
int ZVDVR_StartInfRec(ZVDVR_HANDLE handle);
int ZVDVR_StopInfRec(ZVDVR_HANDLE handle);
int ZVDVR_StartParkRec(ZVDVR_HANDLE handle);
int ZVDVR_StopParkRec(ZVDVR_HANDLE handle);
int ZVDVR_StartUserRec(ZVDVR_HANDLE handle, int ms);
int ZVDVR_StopUserRec(ZVDVR_HANDLE handle);
int ZVDVR_PutData(ZVDVR_HANDLE handle, const void* data, int size);
int ZVDVR_EnableMD(ZVDVR_HANDLE handle, int channel, int on);

int ZVDVR_SetLinkToStreaming(ZVDVR_HANDLE handle, int useStream);
int ZVDVR_SetFpsPreviewToStreaming(int fps);
int ZVDVR_ChangedataSendToStreaming(int channel);
int ZVDVR_DisableSendToStreaming(void);
int ZVDVR_SetAudioExtTrans(ZVDVR_HANDLE handle, int on);

int ZVDVR_EnableLdws(ZVDVR_HANDLE handle, int on);
// `state` becomes nonzero while a warning is on.
int ZVDVR_GetStateLdws(ZVDVR_HANDLE handle, int* state);
// Reads value `id`; ids 10..14 fill four int32 (x1, y1, x2, y2).
int ZVDVR_GetValueLdws(ZVDVR_HANDLE handle, int id, std::int32_t* value);
int ZVDVR_SetValueLdws(ZVDVR_HANDLE handle, int id, std::int32_t value);
// Mode 1 restarts the lane calibration; other modes clear the warning only.
int ZVDVR_ResetLdws(ZVDVR_HANDLE handle, int mode);

// ---------------------------------------------------------------------------
// Layouts are fixed to the byte: the recorder builds these records by offset.
#define ZVDVR_ASSERT_AT(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field " must sit at " #offset)
static_assert(sizeof(ZVDVR_DISPLAY_WINDOW) == 76);
static_assert(sizeof(ZVDVR_DISPLAY_PARAM) == 308);
ZVDVR_ASSERT_AT(ZVDVR_DISPLAY_WINDOW, device, 24);
ZVDVR_ASSERT_AT(ZVDVR_DISPLAY_PARAM, reserved, 304);
static_assert(sizeof(ZVDVR_REC_PARAM) == 276);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, jpegOnEvent, 28);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, infRecMs, 32);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, marginBufMs, 56);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, motionChannel, 64);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, motionResizeRatio, 112);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, extProc, 144);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, const168, 168);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, audioExtProc, 180);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, backupWrite, 192);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, integrity, 208);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, key, 212);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, keyLength, 264);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, ldws, 268);
ZVDVR_ASSERT_AT(ZVDVR_REC_PARAM, subRec, 272);
static_assert(sizeof(ZVDVR_CHANNEL_PARAM) == 140);
ZVDVR_ASSERT_AT(ZVDVR_CHANNEL_PARAM, device, 28);
ZVDVR_ASSERT_AT(ZVDVR_CHANNEL_PARAM, uvcPreviewDevice, 78);
ZVDVR_ASSERT_AT(ZVDVR_CHANNEL_PARAM, rotation, 128);
ZVDVR_ASSERT_AT(ZVDVR_CHANNEL_PARAM, uvc, 136);
static_assert(sizeof(ZVDVR_SUBSTREAM_PARAM) == 36);
static_assert(sizeof(ZVDVR_MEDIA_PARAM) == 1036);
ZVDVR_ASSERT_AT(ZVDVR_MEDIA_PARAM, channel, 12);
ZVDVR_ASSERT_AT(ZVDVR_MEDIA_PARAM, audioSampleRate, 572);
ZVDVR_ASSERT_AT(ZVDVR_MEDIA_PARAM, audioCodec, 588);
ZVDVR_ASSERT_AT(ZVDVR_MEDIA_PARAM, const860, 860);
ZVDVR_ASSERT_AT(ZVDVR_MEDIA_PARAM, const864, 864);
ZVDVR_ASSERT_AT(ZVDVR_MEDIA_PARAM, sub, 892);
static_assert(offsetof(ZVDVR_MEDIA_PARAM, sub) + sizeof(ZVDVR_SUBSTREAM_PARAM) == 928);
static_assert(sizeof(ZVDVR_LDWS_INFO) == 104);  // 102 bytes and two of tail padding
ZVDVR_ASSERT_AT(ZVDVR_LDWS_INFO, unused, 88);
ZVDVR_ASSERT_AT(ZVDVR_LDWS_INFO, warning, 96);
static_assert(sizeof(ZVDVR_CALLBACK) == 33 * sizeof(void*));
ZVDVR_ASSERT_AT(ZVDVR_CALLBACK, makeInfName, 2 * sizeof(void*));
ZVDVR_ASSERT_AT(ZVDVR_CALLBACK, infDone, 10 * sizeof(void*));
ZVDVR_ASSERT_AT(ZVDVR_CALLBACK, motionDetected, 18 * sizeof(void*));
ZVDVR_ASSERT_AT(ZVDVR_CALLBACK, frameStamp, 20 * sizeof(void*));
ZVDVR_ASSERT_AT(ZVDVR_CALLBACK, ldwsNone, 27 * sizeof(void*));
ZVDVR_ASSERT_AT(ZVDVR_CALLBACK, context, 31 * sizeof(void*));
ZVDVR_ASSERT_AT(ZVDVR_CALLBACK, useStream, 32 * sizeof(void*));
#undef ZVDVR_ASSERT_AT
