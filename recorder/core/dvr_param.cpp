// The three parameter records for the recording engine, built from the
// configuration and the settings record.
#include "dvr_config.h"

#include "app_util.h"
#include "board_root.h"
#include "dvr_main.h"
#include "hvbbsetup.h"
#include "zv_trace.h"

#include <cstdio>
#include <cstring>

// Copies each configured channel's window from g_DvrCfg. The position, size and on flag are taken
// as they stand, with no range check. The device name is cut to fit its field and always keeps a
// terminator, because snprintf writes one whenever the size is above zero.
void dvr_display_param_init(DvrDisplayParam* record)
{
    const DvrCfg& c = g_DvrCfg;
    for (int i = 0; i < DVR_CFG_CHANNELS; ++i) {
        DvrDisplayWindow& w = record->window[i];
        // Window 0 goes on top only when asked in lower case; the others stay
        // on top unless asked for the bottom in lower case.
        if (i == 0)
            w.layer = std::strcmp(c.displayLayer[i], "top") == 0 ? 1 : 0;
        else
            w.layer = std::strcmp(c.displayLayer[i], "bottom") == 0 ? 0 : 1;
        w.x = c.displayX[i];
        w.y = c.displayY[i];
        w.width = c.displayWidth[i];
        w.height = c.displayHeight[i];
        w.on = c.displayOn[i];
        std::snprintf(w.device, sizeof w.device, "%s", c.displayDevice[i]);
    }
    record->reserved = 0;
}

// Builds the recording record from g_DvrCfg. In preview-only mode (g_prev_start) writing is off,
// whatever recStart says. Integrity stays on only when a non-empty key file could be read.
void dvr_rec_param_init(DvrRecParam* r)
{
    const DvrCfg& c = g_DvrCfg;
    r->fileFormat = DVR_FILE_FORMAT;
    if (g_prev_start) {
        OEM_APP_Printf("evt mode %s", __func__);
        r->startWrite = 0;
    } else {
        OEM_APP_Printf("inf mode %s", __func__);
        r->startWrite = c.recStart;
    }
    r->const8 = 1;
    r->jpegCapture[0] = c.jpegCap[0];
    r->jpegCapture[1] = c.jpegCap[1];
    r->jpegOnEvent = DVR_JPEG_ON_EVENT;
    // No continuous file is shorter than a second (the engine holds to it
    // too): a shorter `infsec` is raised, and said so.
    r->infRecMs = c.infSec;
    // Example: an infsec of 500 gives 1000, while 1500 is kept as it is.
    if (c.infSec < 1000) {
        ZV_TRACE(ZV_TRACE_INFO, "infsec %d ms is below the shortest continuous file: 1000 ms used\n", c.infSec);
        r->infRecMs = 1000;
    }
    r->evtPreMs = c.evtPrvSec;
    r->evtRecMs = c.evtSec;
    r->evtMaxMs = DVR_EVENT_MAX_MS;
    r->parkRecMs = DVR_PARK_REC_MS;
    r->parkMaxMs = DVR_PARK_MAX_MS;
    r->marginBufMs = c.marginBufSec;
    r->motionDetect = c.motionEnable;
    // Only four motion entries are set here: a USB camera channel gets 0 and any other channel
    // gets 1. StartServices later sets 0 again for the USB channels, up to DVR_CFG_CHANNELS.
    for (int i = 0; i < 4; ++i) {
        r->motionChannel[i] = c.videoUvc[i] ? 0 : 1;
        r->motionSensitivity[i] = c.sensitivity;
        r->motionThreshold[i] = c.threshold;
        r->motionResizeRatio[i] = c.resizeRatio;
        r->const128[i] = 3;
    }
    r->extProc = c.extProc;
    r->extProcAreaUsed = c.extProc ? 1 : 0;
    // The area is written only when extProc is on; otherwise it keeps the zeros from the caller's
    // memset.
    if (c.extProc) {
        r->extProcArea[0] = 800;
        r->extProcArea[1] = 420;
        r->extProcArea[2] = 1120;
        r->extProcArea[3] = 660;
    }
    r->const168[0] = 320;
    r->const168[1] = 240;
    r->const176 = 50;
    r->audioExtProc = c.audioExtProc;
    r->directWrite = c.directWrite;
    r->allTimeRec = c.allTimeRec;
    r->backupWrite = c.backupWrite;
    r->backupPreMs = c.backupPrvSec;
    r->backupRecMs = c.backupSec;
    r->const204 = 1;
    r->integrity = c.integrity;
    r->keyLength = 0;
    if (c.integrity) {
        FILE* key = std::fopen(BoardPath(c.keyPath).c_str(), "rb");
        if (!key) {
            std::printf("key file for integrity open error %s\n", c.keyPath);
            r->integrity = 0;
        } else {
            // At most sizeof r->key bytes are read, so a longer file is cut, and keyLength holds
            // the count actually read. An empty file reads 0 bytes and turns integrity off, just
            // as a missing file does.
            std::size_t got = std::fread(r->key, 1, sizeof r->key, key);
            std::fclose(key);
            r->keyLength = static_cast<std::int32_t>(got);
            std::printf("key length for integrity is %d\n", r->keyLength);
            if (got < 1) {
                std::printf("key file for integrity read error\n");
                r->integrity = 0;
            }
        }
    }
    r->ldws = c.ldwsEnable;
    r->subRec = c.subRec;
}

namespace {

// Copies channel i's encoder and device settings. Any nonzero rotate gives 180 degrees, mirror is
// reduced to 0 or 1, and both device names are cut to fit their fields.
void FillChannel(DvrChannelParam& ch, int i, int rotate, int mirror)
{
    const DvrCfg& c = g_DvrCfg;
    ch.width = c.videoWidth[i];
    ch.height = c.videoHeight[i];
    ch.bitrate = c.videoBitrate[i];
    ch.qp = c.videoQp[i];
    ch.fps = c.videoFps[i];
    ch.intra = c.videoIntra[i];
    ch.zero24 = 0;
    std::snprintf(ch.device, sizeof ch.device, "%s", c.cameraDevice[i]);
    std::snprintf(ch.uvcPreviewDevice, sizeof ch.uvcPreviewDevice, "%s", c.uvcPreviewDevice[i]);
    ch.rotation = rotate ? 180 : 0;
    ch.mirror = mirror ? 1 : 0;
    ch.uvc = c.videoUvc[i];
}

}  // namespace

// Writes into g_DvrCfg itself, so a bit rate or size picked by the settings record stays in the
// configuration for every later reader. Without a settings record, the configured values are used
// with no rotation or mirroring.
void dvr_media_param_init(DvrMediaParam* m)
{
    DvrCfg& c = g_DvrCfg;
    const BbSetupRecord* setup = g_pBbSetupInst;
    // The settings record picks the front camera's bit rate and size; the
    // chosen values replace the configured ones.
    if (setup) {
        switch (static_cast<int>(setup->frontBitRate)) {
        case 0: c.videoBitrate[0] = 8000000; break;
        case 1: c.videoBitrate[0] = 10000000; break;
        case 2: c.videoBitrate[0] = 12000000; break;
        default: std::printf("g_Video0Bitrate [%d]\n", c.videoBitrate[0]); break;
        }
        // Example: frontResolution 1 sets 1280x720. An unknown code only prints the configured
        // size and keeps it.
        switch (static_cast<int>(setup->frontResolution)) {
        case 0: c.videoWidth[0] = 640; c.videoHeight[0] = 480; break;
        case 1: c.videoWidth[0] = 1280; c.videoHeight[0] = 720; break;
        case 2: c.videoWidth[0] = 1920; c.videoHeight[0] = 1080; break;
        default:
            std::printf("g_Video0Width [%d]\n", c.videoWidth[0]);
            std::printf("g_Video0Height [%d]\n", c.videoHeight[0]);
            break;
        }
    }
    m->channels = c.videoChannels;
    int frontRotate = setup ? static_cast<int>(setup->frontRotate) : 0;
    int frontMirror = setup ? static_cast<int>(setup->frontMirror) : 0;
    int rearRotate = setup ? static_cast<int>(setup->rearRotate) : 0;
    int rearMirror = setup ? static_cast<int>(setup->rearMirror) : 0;
    FillChannel(m->channel[0], 0, frontRotate, frontMirror);
    // With a single channel, only channel 0 is filled and the others keep the caller's zeros.
    // Channels 2 and 3 take the rear rotation but are never mirrored.
    if (c.videoChannels > 1) {
        FillChannel(m->channel[1], 1, rearRotate, rearMirror);
        FillChannel(m->channel[2], 2, rearRotate, 0);
        FillChannel(m->channel[3], 3, rearRotate, 0);
    }
    if (c.audioEnable) {
        m->audioOn = 1;
        // Mode 3 gives 16000 Hz and 256000 bit/s; any other mode gives 22050 Hz and 352800 bit/s.
        // Each bit rate is the sample rate times 16 bits for one channel, as in 22050 × 16 =
        // 352800.
        bool mode3 = g_pBbAppInst && static_cast<int>(g_pBbAppInst->audioMode) == 3;
        m->audioSampleRate = mode3 ? 16000 : 22050;
        m->audioBitrate = mode3 ? 256000 : 352800;
        m->audioChannels = 1;
        m->audioBits = 16;
        m->audioCodec = DVR_AUDIO_CODEC;
    } else {
        m->audioOn = 0;
    }
    m->const8 = 1;
    m->const860 = 50;
    m->const864 = 409600;
    // Every sub stream gets the same fixed 320x240 settings, and only when sub recording is on;
    // otherwise they stay zero.
    if (c.subRec) {
        for (DvrSubStreamParam& s : m->sub) {
            s.width = 320;
            s.height = 240;
            s.bitrate = 393216;
            s.qp = 0;
            s.fps = 30;
            s.intra = 1000;
        }
    }
}
