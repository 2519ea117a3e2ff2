// Frame stamps: white text written into each recorded picture's luma plane
// by the engine's capture threads, one channel per thread.
#include "dvr_display.h"

#include "board.h"
#include "dvr_font.h"
#include "dvr_time.h"
#include "hvbbsetup.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint8_t kWhite = 255;

// Per-channel stamp state, read and written by that channel's capture thread and cleared by
// DvrFrameStampReset. frames counts stamps since the last reset, previousMs is the clock reading
// of the last stamp, and seen tells whether previousMs holds a real reading yet.
struct ChannelClock {
    std::atomic<int> frames {0};
    std::atomic<long> previousMs {0};
    std::atomic<bool> seen {false};
};

// Slot channel - 1 serves DvrFrameStampN, so Stamp's channel must be 1 to 4.
ChannelClock g_channels[4];
// Set by DvrDisplaySetClock; while it is null, Now falls back to board_time.
std::atomic<time_t (*)()> g_clock {nullptr};

time_t Now()
{
    time_t (*clock)() = g_clock.load();
    return clock ? clock() : board_time();
}

// Counts the frame and returns the milliseconds since the channel's last
// one (0 for its first).
long Tick(ChannelClock& c, int* frame)
{
    *frame = ++c.frames;
    long now = DVRGetmsTime();
    // exchange reads and sets seen in one step, so the first frame after start or reset reports 0
    // instead of a span measured from 0.
    long interval = c.seen.exchange(true) ? DVRmsSince(now, c.previousMs.load()) : 0;
    c.previousMs = now;
    return interval;
}

void Line(std::uint8_t* luma, int width, int height, int x, int y, const char* text)
{
    DvrFontDrawLuma(luma, width, height, x, y, text, kWhite, DVR_FONT_LUMA_CLEAR);
}

void Stamp(int channel, std::uint8_t* luma, int width, int height)
{
    // Rejected buffers return before Tick, so they neither count as frames nor move the interval's
    // start.
    if (!luma || width <= 0 || height <= 0)
        return;
    int frame = 0;
    long interval = Tick(g_channels[channel - 1], &frame);
    time_t now = Now();
    struct tm t {};
    localtime_r(&now, &t);
    char text[160];
    std::snprintf(text, sizeof text,
        channel == 1 ? "[%4d:%02d:%02d-%02d:%02d:%02d] F(%010d)" : "[%2d:%02d:%02d-%02d:%02d:%02d] F(%010d)",
        t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, frame);
    // Rows sit at x 10: time and frame at y 4, and the tick row 16 pixels lower at y 20.
    Line(luma, width, height, 10, 4, text);
    if (channel != 1) {
        std::snprintf(text, sizeof text, "TICK %04ld", interval);
        Line(luma, width, height, 10, 20, text);
        return;
    }
    std::snprintf(text, sizeof text, "TICK %04ld %04d", interval, g_DvrCfg.videoFps[0]);
    Line(luma, width, height, 10, 20, text);
    const BbAppRecord* app = g_pBbAppInst;
    const BbSetupRecord* setup = g_pBbSetupInst;
    // One byte longer than the field and zeroed, so a full-length copy stays terminated. With
    // either record missing, the row reads V, MIC OFF, GPS OFF.
    char version[sizeof app->swVersionText + 1] = {};
    bool mic = false, gps = false;
    if (app && setup) {
        std::memcpy(version, app->swVersionText, sizeof app->swVersionText);
        mic = setup->voiceRecording != 0;
        gps = app->gpsExist != 0 && app->gpsFix != 0;
    }
    std::snprintf(text, sizeof text, "V%s MIC %s GPS %s", version, mic ? "ON" : "OFF", gps ? "ON" : "OFF");
    Line(luma, width, height, 10, height - 24, text);
}

}  // namespace

void DvrFrameStamp1(std::uint8_t* luma, int width, int height)
{
    Stamp(1, luma, width, height);
}

void DvrFrameStamp2(std::uint8_t* luma, int width, int height)
{
    Stamp(2, luma, width, height);
}

void DvrFrameStamp3(std::uint8_t* luma, int width, int height)
{
    Stamp(3, luma, width, height);
}

void DvrFrameStamp4(std::uint8_t* luma, int width, int height)
{
    Stamp(4, luma, width, height);
}

void DvrFrameStampReset()
{
    // Clears all four channels, so each one's next stamp shows frame 1 and TICK 0000.
    for (ChannelClock& c : g_channels) {
        c.frames = 0;
        c.previousMs = 0;
        c.seen = false;
    }
}

void DvrDisplaySetClock(time_t (*clock)())
{
    g_clock = clock;
}

time_t DvrDisplayNow()
{
    return Now();
}
