// The recorder's internal messages: the ids every task posts to the main
// thread, and the bounded message queue that carries them.
//
// Thread contract: DVRMessageSend may be called from any thread and never
// blocks; one thread receives from a queue at a time; create and destroy
// belong to the queue's owner while no other thread uses it.
#pragma once

#include <cstdint>

enum DvrMsgId : std::int32_t {
    DVR_EVENT = 1,
    DVR_GSENSOR_DATA = 2,
    DVR_GPS_DATA = 3,
    DVR_WHAT_MSG = 4,  // named "what msg?"; no handler
    DVR_INF_START = 5,
    DVR_INF_STOP = 6,
    DVR_PARK_START = 7,
    DVR_PARK_STOP = 8,
    DVR_START = 9,
    DVR_STOP = 10,
    DVR_STOP_DIRECT = 11,
    DVR_EXIT = 12,
    DVR_DISPLAY = 13,
    DVR_PIP_SET = 14,
    DVR_GPS_START = 15,
    DVR_GSEN_START = 16,
    DVR_EXTPROC_ENABLE = 17,
    DVR_WRITE_DISABLE = 18,
    DVR_CFG_UPDATE = 19,
    DVR_PCM_PLAY = 20,  // used only on the sound player's own queue
    DVR_PCM_EXIT = 21,
    DVR_FILEMAN_ERROR = 22,
    DVR_GSENSOR_MOVEMENT_IN = 23,
    DVR_GSENSOR_MOVEMENT_OUT = 24,
    DVR_STATE_RESERVED1 = 25,
    DVR_STATE_RESERVED2 = 26,
    DVR_STATE_RESERVED3 = 27,
    DVR_BUTTON_1_DOWN = 28,
    DVR_BUTTON_2_DOWN = 29,
    DVR_BUTTON_3_DOWN = 30,
    DVR_BUTTON_4_DOWN = 31,
    DVR_BUTTON_1_LONG_DOWN = 32,
    DVR_BUTTON_2_LONG_DOWN = 33,
    DVR_BUTTON_3_LONG_DOWN = 34,
    DVR_BUTTON_4_LONG_DOWN = 35,
    DVR_PCM_WARNING_SD_REMOVED = 36,
    DVR_SD_INSERTED = 37,
    DVR_TVOUT_DETECTED = 38,
    DVR_TVOUT_REMOVED = 39,
    DVR_USER_REC_START = 40,
    DVR_USER_REC_STOP = 41,
    DVR_LDWS_ENABLE = 42,
    DVR_LDWS_DISABLE = 43,
    DVR_LDWS_WARN_LEFT = 44,
    DVR_LDWS_WARN_RIGHT = 45,
    DVR_WDT_KICK = 46,
    DVR_GPS_CONNECTED = 47,
    DVR_GPS_DISCONNECTED = 48,
    DVR_GPS_FIXED = 49,
    DVR_GPS_UNFIXED = 50,
    DVR_MIC_ON = 51,
    DVR_MIC_OFF = 52,
    DVR_VOL_UP = 53,
    DVR_VOL_DOWN = 54,
    DVR_PCM_REMINDER = 55,
    DVR_SIGNAL = static_cast<std::int32_t>(0xF0000001u),
};

// One internal message. On send, `data` points at `size` bytes that the
// queue copies. On receive, the caller passes its buffer in `data` and the
// buffer's capacity in `size`, and gets the id, the data and their size.
struct DvrMsg {
    std::int32_t id;
    void* data;
    std::int32_t size;
};

struct DvrMessageQueue;
typedef DvrMessageQueue* DVR_MSG_HANDLE;

// A queue of `count` preallocated messages of at most `size` data bytes;
// null on failure.
DVR_MSG_HANDLE DVRMessageCreate(int count, int size);
// Copies the message in: 1, or 0 when the queue is full, the data too big
// or an argument is bad. Never blocks.
int DVRMessageSend(DVR_MSG_HANDLE queue, const DvrMsg* message);
// Takes the oldest message, waiting up to `timeoutMs` (negative: forever):
// 1 with `message` filled, 0 on time-out or error. A message bigger than the
// caller's buffer is reported and dropped.
int DVRMessageReceive(DVR_MSG_HANDLE queue, DvrMsg* message, int timeoutMs);
void DVRMessageDestroy(DVR_MSG_HANDLE queue);
