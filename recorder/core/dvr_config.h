// The recorder's configuration file ("-cfg"): the values it sets, and the
// three parameter records built from them for the recording engine.
//
// Thread contract: g_DvrCfg and the records belong to the main thread;
// parse_cfg and the record builders run there only. Other tasks read
// configuration values that do not change after start-up.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    DVR_CFG_LINE_BUFFER = 100,  // bytes per read line, NUL included
    DVR_CFG_SHORT_TEXT = 10,    // displaytype and the layers: 9 characters
    DVR_CFG_PATH_TEXT = 50,     // paths: 49 characters
    DVR_CFG_CHANNELS = 4,
};

#define DVR_CFG_HEADER "[Zelvra DVR Configuration]"

// Values of the configuration file; DvrCfgSetDefaults gives the built-in
// ones, which apply when no file is named.
struct DvrCfg {
    char displayType[DVR_CFG_SHORT_TEXT];
    int videoChannels;
    char cameraModule[DVR_CFG_CHANNELS][DVR_CFG_PATH_TEXT];
    char cameraDevice[DVR_CFG_CHANNELS][DVR_CFG_PATH_TEXT];
    int videoWidth[DVR_CFG_CHANNELS];
    int videoHeight[DVR_CFG_CHANNELS];
    int videoFps[DVR_CFG_CHANNELS];
    int videoBitrate[DVR_CFG_CHANNELS];
    int videoQp[DVR_CFG_CHANNELS];
    int videoIntra[DVR_CFG_CHANNELS];
    int videoUvc[DVR_CFG_CHANNELS];
    char uvcPreviewDevice[DVR_CFG_CHANNELS][DVR_CFG_PATH_TEXT];
    char displayDevice[DVR_CFG_CHANNELS][DVR_CFG_PATH_TEXT];
    int displayOn[DVR_CFG_CHANNELS];
    int displayX[DVR_CFG_CHANNELS];
    int displayY[DVR_CFG_CHANNELS];
    int displayWidth[DVR_CFG_CHANNELS];
    int displayHeight[DVR_CFG_CHANNELS];
    char displayLayer[DVR_CFG_CHANNELS][DVR_CFG_SHORT_TEXT];
    int audioEnable;
    int evtPrvSec;
    int evtSec;
    int infSec;
    int marginBufSec;
    int motionEnable;  // g_mdenable
    int sensitivity;
    int threshold;
    int resizeRatio;
    int extProc;
    int recStart;
    int useFb;         // 1 stand-alone, 0 UI mode
    int jpegCap[DVR_CFG_CHANNELS];
    int useStream;
    int stopTime;
    int chFrameType[DVR_CFG_CHANNELS];  // ch1ftype .. ch4ftype
    int parkingScenario;
    int rawStreamOut;
    int directWrite;
    int allTimeRec;
    int integrity;
    char keyPath[DVR_CFG_PATH_TEXT];
    int backupWrite;
    std::uint64_t backupLimit;
    char backupPath[DVR_CFG_PATH_TEXT];
    int backupSec;
    int backupPrvSec;
    int ldwsEnable;
    int subRec;
    int audioExtProc;
};

extern DvrCfg g_DvrCfg;

// Compiled-in values without a key.
enum {
    DVR_EVENT_MAX_MS = 60000,
    DVR_PARK_REC_MS = 30000,
    DVR_PARK_MAX_MS = 60000,
    DVR_JPEG_ON_EVENT = 1,
    DVR_FILE_FORMAT = 0,
    DVR_AUDIO_CODEC = 3,
    DVR_STOPTIME_DEFAULT = 2147483647,
    DVR_BACKUP_LIMIT_DEFAULT = 52428800,
};

void DvrCfgSetDefaults();
// Reads `path` over the current values: nonzero on success, 0 when the file
// cannot be opened (g_hascfg is cleared) or its header is wrong.
int parse_cfg(const char* path);
// Hexadecimal text to number: 1 converted, 0 empty, 2 more than 8
// characters, 4 a character that is not a hexadecimal digit.
int xtoi(const char* text, unsigned int* out);

// ---- Parameter records handed to the recording engine (little-endian) ----

struct DvrDisplayWindow {      // 76 bytes
    std::int32_t layer;        // 1 top, 0 bottom
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    std::int32_t on;
    char device[52];           // frame buffer, NUL-terminated
};

struct DvrDisplayParam {       // 308 bytes: ZVDVR_SetDisplayParam
    DvrDisplayWindow window[DVR_CFG_CHANNELS];
    std::int32_t reserved;     // always 0
};

enum { DVR_INTEGRITY_KEY_MAX = 50 };

struct DvrRecParam {           // 276 bytes: first record of ZVDVR_SetParam
    std::int32_t fileFormat;          // 0
    std::int32_t infRecAtStart;       // recstart; 0 in preview-only mode
    std::int32_t const8;              // 1
    std::int32_t jpegCap[2];          // 12, 16
    std::int32_t zero20[2];           // 20, 24
    std::int32_t jpegOnEvent;         // 28
    std::int32_t infSec;              // 32
    std::int32_t evtPrvSec;           // 36
    std::int32_t evtSec;              // 40
    std::int32_t evtMaxSec;           // 44
    std::int32_t parkSec;             // 48
    std::int32_t parkMaxSec;          // 52
    std::int32_t marginBufSec;        // 56
    std::int32_t motionEnable;        // 60
    std::int32_t motionChannel[4];    // 64..76
    std::int32_t sensitivity[4];      // 80..92
    std::int32_t threshold[4];        // 96..108
    std::int32_t resizeRatio[4];      // 112..124
    std::int32_t const128[4];         // 128..140: 3 each
    std::int32_t extProc;             // 144
    std::int32_t extProcAreaUsed;     // 148
    std::int32_t extProcArea[4];      // 152..164
    std::int32_t const168[2];         // 320, 240
    std::int32_t const176;            // 50
    std::int32_t audioExtProc;        // 180
    std::int32_t directWrite;         // 184
    std::int32_t allTimeRec;          // 188
    std::int32_t backupWrite;         // 192
    std::int32_t backupPrvSec;        // 196
    std::int32_t backupSec;           // 200
    std::int32_t const204;            // 1
    std::int32_t integrity;           // 208
    unsigned char key[DVR_INTEGRITY_KEY_MAX];  // 212
    unsigned char pad262[2];
    std::int32_t keyLength;           // 264
    std::int32_t ldwsEnable;          // 268
    std::int32_t subRec;              // 272
};

struct DvrChannelParam {       // 140 bytes
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitrate;
    std::int32_t qp;
    std::int32_t fps;
    std::int32_t intra;
    std::int32_t zero;
    char device[50];           // capture device
    char uvcPreviewDevice[50]; // USB preview device
    std::int32_t rotation;     // 0 or 180
    std::int32_t mirror;       // 0 or 1
    std::int32_t uvc;          // USB camera
};

struct DvrSubStreamParam {     // 36 bytes
    std::int32_t width, height, bitrate, qp, fps, intra;
    std::int32_t zero[3];
};

struct DvrMediaParam {         // 1036 bytes: second record of ZVDVR_SetParam
    std::int32_t channels;            // 0
    std::int32_t audioOn;             // 4
    std::int32_t const8;              // 8: 1
    DvrChannelParam channel[4];       // 12 + 140 k
    std::int32_t audioSampleRate;     // 572
    std::int32_t audioChannels;       // 576
    std::int32_t audioBits;           // 580
    std::int32_t audioBitrate;        // 584
    std::int32_t audioCodec;          // 588
    unsigned char reserved592[268];
    std::int32_t const860;            // 50
    std::int32_t const864;            // 409600
    unsigned char reserved868[24];
    DvrSubStreamParam subStream[2];   // 892, 928
    unsigned char reserved964[72];
};

static_assert(sizeof(DvrDisplayWindow) == 76 && sizeof(DvrDisplayParam) == 308, "display record");
static_assert(sizeof(DvrRecParam) == 276 && offsetof(DvrRecParam, key) == 212
        && offsetof(DvrRecParam, keyLength) == 264 && offsetof(DvrRecParam, subRec) == 272,
    "recording record");
static_assert(sizeof(DvrChannelParam) == 140 && sizeof(DvrSubStreamParam) == 36, "channel blocks");
static_assert(sizeof(DvrMediaParam) == 1036 && offsetof(DvrMediaParam, audioSampleRate) == 572
        && offsetof(DvrMediaParam, const860) == 860 && offsetof(DvrMediaParam, subStream) == 892,
    "media record");

// Fill a zeroed record from the configuration (and, for the media record,
// the settings record: front camera size, bit rate, rotation, mirror).
void dvr_display_param_init(DvrDisplayParam* record);
void dvr_rec_param_init(DvrRecParam* record);
void dvr_media_param_init(DvrMediaParam* record);
