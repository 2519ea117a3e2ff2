// The one message record of every IPC channel, the channel keys, and every
// message id exchanged by the UI, the recorder, the player program, the log
// daemon and the card monitors.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
    "the message record and the shared records are little-endian; "
    "a big-endian target needs byte-swapping accessors");

enum { ZVBB_MSG_DATA_MAX = 256 };

// 264 bytes: int32 id, int32 data length, 256 data bytes. Senders fill the
// unused data bytes with zeros.
struct ZVBBIpcMsg {
    std::int32_t id;
    std::int32_t length;
    std::uint8_t data[ZVBB_MSG_DATA_MAX];
};
static_assert(sizeof(ZVBBIpcMsg) == 264, "message record is 264 bytes");
static_assert(offsetof(ZVBBIpcMsg, length) == 4 && offsetof(ZVBBIpcMsg, data) == 8,
    "message record layout");

// Channel keys and the shared-memory key of the player's frames.
enum ZVBBKey : int {
    ZVBB_KEY_DVR = 0xA000,      // commands to the recorder
    ZVBB_KEY_UI = 0xA003,       // reports to bbui (recorder, player, SD monitor)
    ZVBB_KEY_PLAYER = 0xA004,   // commands to the player program
    ZVBB_KEY_UNUSED1 = 0xA100,  // opened by the recorder, never used
    ZVBB_KEY_UNUSED2 = 0xA101,
    ZVBB_KEY_LOG = 0xA103,      // user log lines to the log daemon
    ZVBB_KEY_FRAME_SHM = 0xB000 // shared-memory block of requested frames
};

// Messages to the recorder (channel 0xA000).
enum ZVBBDvrMsgId : std::int32_t {
    ZVBB_DVR_START = 0xF1001,
    ZVBB_DVR_STOP = 0xF1002,
    ZVBB_DVR_EXIT = 0xF1006,
    ZVBB_DVR_CFG_UPDATE = 0x1003,
    ZVBB_DVR_AGING_CMD = 0x1004,
    ZVBB_DVR_DISPLAY_SET = 0x1005,
    ZVBB_DVR_TVOUT_DETECTED = 0x1007,
    ZVBB_DVR_TVOUT_REMOVED = 0x1008,
    ZVBB_DVR_PARKING_IN = 0x1009,
    ZVBB_DVR_PARKING_OUT = 0x100A,
    ZVBB_DVR_MIC_ON = 0x100B,
    ZVBB_DVR_MIC_OFF = 0x100C,
    ZVBB_DVR_VOL_UP = 0x100D,
    ZVBB_DVR_VOL_DOWN = 0x100E,
    ZVBB_DVR_REMINDER_ACK = 0x100F,
    ZVBB_MOUNT_DONE = 0x1201,
    ZVBB_MOUNT_FAIL = 0x1202,
    ZVSS_SEND_DATA_FRONT = 0x2003,
    ZVSS_SEND_DATA_REAR = 0x2004,
    ZVSS_MD_ENABLE = 0x2005,
    ZVSS_MD_DISABLE = 0x2006,
    ZVBB_CHK_FRAG_RESULT = 0x8001,
};

// Notices of the SD monitor program (to 0xA000 or 0xA003, by its key).
enum ZVBBSdMsgId : std::int32_t {
    ZVBB_SD_REMOVED = 0x7001,
    ZVBB_SD_INSERTED = 0x7002,
    ZVBB_SD_NOTICE3 = 0x7003,  // 0x7003 ... 0x7006: other notices, ignored
    ZVBB_SD_NOTICE6 = 0x7006,
};

// Reports of the recorder to the UI (channel 0xA003).
enum ZVBBUiMsgId : std::int32_t {
    ZVBB_UI_REC_START = 0x1101,
    ZVBB_UI_REC_STOP = 0x1102,
    ZVBB_UI_DVR_EXIT = 0x1103,
    ZVBB_UI_REC_ERROR = 0x1104,
    ZVBB_UI_EVENT_START = 0x1105,
    ZVBB_UI_EVENT_DONE = 0x1106,
    ZVBB_UI_PARKING_IN = 0x1107,
    ZVBB_UI_PARKING_OUT = 0x0118,  // 280: not 0x1108, as peers expect
    ZVBB_UI_TVOUT_DETECTED = 0x1109,
    ZVBB_UI_TVOUT_REMOVED = 0x110A,
    ZVBB_UI_SETUP_CHANGED = 0x110B,
    ZVBB_UI_FILE_MADE = 0x110C,
    ZVBB_UI_FORMAT_REMINDER = 0x110D,
};

// Messages to the log daemon (channel 0xA103).
enum ZVBBLogMsgId : std::int32_t {
    ZVBB_LOG_START = 0x9001,
    ZVBB_LOG_STOP = 0x9002,
    ZVBB_LOG_PUT = 0x9003,  // one line with its NUL; length = text length + 1
    ZVBB_LOG_EXIT = 0x9004,
};

// Commands of the UI to the player program (channel 0xA004).
enum ZVMPCmdMsgId : std::int32_t {
    ZVMP_CMD_PLAY = 0x3001,        // 200 bytes: media (140) then display (60) parameters
    ZVMP_CMD_STOP = 0x3002,
    ZVMP_CMD_PAUSE = 0x3003,
    ZVMP_CMD_RESUME = 0x3004,
    ZVMP_CMD_SEEK = 0x3005,        // 8 bytes: seek mode, value
    ZVMP_CMD_FF = 0x3006,
    ZVMP_CMD_REWIND = 0x3007,
    ZVMP_CMD_QUIT = 0x3008,
    ZVMP_CMD_DISPLAY = 0x3102,     // 60 bytes: display parameters
    ZVMP_CMD_GET_LENGTH = 0x4001,  // answered by ZVMP_MSG_STREAM_LENGTH
    ZVMP_CMD_GET_POSITION = 0x4002, // answered by ZVMP_MSG_STREAM_POSITION
    ZVMP_CMD_FRAME_REQUEST = 0x4003, // 28 bytes: ZVMPFrameRequestParam
};

// Reports of the player library and program (callback ids, and on 0xA003).
enum ZVMPMsgId : std::int32_t {
    ZVMP_MSG_PLAYING = 0x5001,          // int: linked video tracks
    ZVMP_MSG_STOPPED = 0x5002,
    ZVMP_MSG_EOS = 0x5003,
    ZVMP_MSG_STREAM_LENGTH = 0x5004,    // int: milliseconds
    ZVMP_MSG_STREAM_POSITION = 0x5005,  // int: milliseconds
    ZVMP_MSG_TRACK_COUNT = 0x5006,      // int: video tracks found
    ZVMP_MSG_FRAME_DONE = 0x5007,       // 28 bytes: the frame request
    ZVMP_MSG_CMD_FAILED = 0x5008,       // int: id of the failed command
    ZVMP_MSG_PROGRAM_ENDED = 0x5009,
};
