// The recorder's configuration file ("-cfg"): the values it sets, and the
// three parameter records built from them for the recording engine.
//
// Thread contract: g_DvrCfg and the records belong to the main thread;
// parse_cfg and the record builders run there only. Other tasks read
// configuration values that do not change after start-up.
#pragma once

#include "zvdvr.h"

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

// ---- Parameter records handed to the recording engine ----
// The records are the engine's own (zvdvr.h); these names are the
// recorder's for them.
using DvrDisplayWindow = ZVDVR_DISPLAY_WINDOW;
using DvrDisplayParam = ZVDVR_DISPLAY_PARAM;
using DvrRecParam = ZVDVR_REC_PARAM;
using DvrChannelParam = ZVDVR_CHANNEL_PARAM;
using DvrSubStreamParam = ZVDVR_SUBSTREAM_PARAM;
using DvrMediaParam = ZVDVR_MEDIA_PARAM;

enum { DVR_INTEGRITY_KEY_MAX = sizeof(ZVDVR_REC_PARAM::key) };

// Fill a zeroed record from the configuration (and, for the media record,
// the settings record: front camera size, bit rate, rotation, mirror).
void dvr_display_param_init(DvrDisplayParam* record);
void dvr_rec_param_init(DvrRecParam* record);
void dvr_media_param_init(DvrMediaParam* record);
