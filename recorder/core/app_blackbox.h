// Application logic of the recorder: the run setting, the message-ready
// flag and the recording status `Bbox` with its mode control, its queries,
// the media error check, the completion hook of the storage manager, the
// re-preparation of recording after a card returns, the camera set-up,
// motion-detection control and the data-track writer.
//
// Thread contract: the main thread changes the status through
// BboxAppModeControl; the storage manager's error path (mode 2048) and the
// completion hook (engine threads) write it too, and every task reads it.
// Each field of Bbox is an atomic, so a reader sees whole values (a status
// and its sub-status may come from two neighbouring changes). The data lock
// serialises data-track writes of the G-sensor and GPS tasks with the
// engine's stop. g_MsgReadyFlag is written by the main thread and read by
// every task.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int> g_MsgReadyFlag;

void BBoxAppSetMsgReady(int flag);
// 1 when the configuration's usefb is nonzero (stand-alone), else 0.
int BboxAppisStandAloneMode();

// Status and sub-status codes.
enum BboxStatusCode {
    BB_UNRDY = 0,
    BB_PREVIEW = 1,
    BB_BUF = 2,
    BB_INF = 3,
    BB_MD = 4,
    BB_MD_INF = 5,
    BB_PARKING = 6,
    BB_PARK_EVT = 7,
    BB_RDY = 8,       // ready, no write
    BB_EVT = 9,       // event or manual recording in progress
    BB_EVTJPG = 10,
    BB_USR = 11,
    BB_USRJPG = 12,
    BB_DEINIT = 14,
    BB_STREAMING = 15,
};

// Mode-control codes of BboxAppModeControl.
enum BboxModeCode : std::uint32_t {
    BB_MODE_INIT = 0,
    BB_MODE_DEINIT = 1,
    BB_MODE_NORMAL = 2,
    BB_MODE_PARKING = 4,
    BB_MODE_EVENT = 8,
    BB_MODE_MANUAL = 16,
    BB_MODE_SUB_TO_MAIN = 512,
    BB_MODE_MOTION = 1024,
    BB_MODE_MEDIA_REMOVED = 2048,
    BB_MODE_READY = 4096,
    BB_MODE_STREAMING = 0x10000,
};

enum {
    BB_ERROR_MEDIA_REMOVED = 16,
    BB_ERROR_REPEAT_MS = 4000,
};

struct BboxRecord {
    std::atomic<std::int32_t> status {0};
    std::atomic<std::int32_t> subStatus {0};
    std::atomic<std::uint32_t> motionDetectTime {0};    // ms, monotonic
    std::atomic<std::uint32_t> noMotionDetectTime {0};  // ms, monotonic
    std::atomic<std::int32_t> parkingStartTime {0};     // ms, monotonic
    std::atomic<std::int32_t> normalStartTime {0};      // ms, monotonic (normal or ready)
    std::atomic<std::int64_t> eventStartTime {0};       // ms since the epoch
    std::atomic<std::int64_t> doneTime {0};             // ms since the epoch
    std::atomic<std::int64_t> errorTimer {0};           // ms, monotonic; 0 = not running
    std::atomic<std::uint32_t> errorCode {0};           // 16 = media removed
};
extern BboxRecord Bbox;

void BboxAppModeControl(std::uint32_t code);
int BboxAppGetStatus();
void BboxAppSetStatus(int status);
int BboxAppGetSubStatus();
void BboxAppSetSubStatus(int status);
void BboxAppStatusPrint();
// The name a status code is printed with ("INF", "BB_RDY(No Write)"; ""
// for codes without one).
const char* BboxAppStatusName(int code);
int BboxAppisParkingMode();
int BboxAppisEventRecording();
int BboxAppisMotionDetecting();
int BboxAppisNormalMode();
int BboxAppisMediaRemoved();
int BboxAppisStreamingMode();
void BboxAppSetMotionDetectTime(std::uint32_t ms);
void BboxAppSetNoMotionDetectTime(std::uint32_t ms);
int BboxAppClearError(std::uint32_t code);
// Media error check of the main loop: while the error is `code`, posts
// DVR_PCM_WARNING_SD_REMOVED to the main queue every 4 s.
int BboxAppCheckError(std::uint32_t code);
// Completion hook of the storage manager (engine threads): kind 9 event,
// 11 manual, others only print the status.
void BboxAppDoneCallback(int kind);
// An event (BB_EVT) or manual (BB_USR) recording that could not start (the
// engine refused it, or its file could not be named): the sub-status goes
// back as a completion would put it, so the camera goes on reacting. Any
// thread, as the completion hook.
void BboxAppRecordRefused(int kind);
int BboxAppPrepareRecord();
void BboxAppSensorSet();
// 1 enable motion detection on every channel, 0 disable, 2 no change.
void BboxAppMDControl(int action);
// 1 while motion detection is switched on (streaming motion control or
// parking with motion detection); the completion hook reads it.
int BboxAppisMDActive();
void BboxAppSetMDActive(int active);
void BboxAppResouceInit();
void BboxAppResouceFree();
// Data-track writer of the G-sensor (kind 2), GPS (3) and OBD (4) tasks.
int BboxAppWriteDataStream(int kind, const void* data, int size);
// The data lock (also taken by the engine's stop around the running flag).
void BboxAppDataLock();
void BboxAppDataUnlock();
// Zeroes the status record and the motion-detection flag (tests).
void BboxAppReset();
