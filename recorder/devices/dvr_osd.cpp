// The stand-alone OSD of status texts, redrawn by the main loop, and the
// switch between LCD and TV output.
#include "dvr_display.h"

#include "dvr.h"
#include "dvr_main.h"
#include "fileman_names.h"
#include "hvbbsetup.h"
#include "osd_layout.h"

#include <cstdio>
#include <cstring>
#include <ctime>

// The G-sensor driver's text of its last reading (128 bytes), defined by the
// sensors module; a weak reference, null while no driver is linked.
extern __attribute__((weak)) char str_gsensor[];

namespace {

int g_blink = 0;

// A text box: filled with the key colour, then the text drawn over it with
// the key colour as background, so only the glyphs cover the pictures.
void Draw(const OsdBox& box)
{
    DvrRect rect {box.x, box.y, box.width, kOsdBoxHeight};
    DvrDisplayOSDTransP(hDsp, &rect);
    DvrTextRequest request {box.colour, DVR_COLOR_KEY, box.text.c_str()};
    DvrDisplayOSDText(hDsp, &rect, &request);
}

void DateText(char* out, size_t size)
{
    time_t now = DvrDisplayNow();
    struct tm t {};
    localtime_r(&now, &t);
    if (!std::strftime(out, size, "%a %b %d %H:%M:%S %Y", &t))
        out[0] = 0;
}

void Version(char* out, size_t size)
{
    char version[sizeof g_pBbAppInst->swVersionText + 1] = {};
    std::memcpy(version, g_pBbAppInst->swVersionText, sizeof g_pBbAppInst->swVersionText);
    std::snprintf(out, size, "V%s", version);
}

// A voltage in tenths; a value not measured yet (negative) reads 0.0
// instead of "0.-1".
int Tenths(int value)
{
    return value < 0 ? 0 : value;
}

const char* StatusText(int status)
{
    static const char* texts[] = {"RDY ", "BUF ", "INF ", "EVT ", "MD  ", "MDI "};
    return status >= 0 && status < 6 ? texts[status] : texts[0];
}

}  // namespace

void osd_prepare()
{
    if (!hDsp || !g_pBbAppInst || !g_pBbSetupInst)
        return;
    const BbAppRecord& app = *g_pBbAppInst;
    const BbSetupRecord& setup = *g_pBbSetupInst;
    g_blink ^= 1;
    char text[160];
    OsdTexts t;
    DateText(text, sizeof text);
    t.date = text;
    t.preview = g_prev_start != 0;
    Version(text, sizeof text);
    t.version = text;
    t.wait = "Wait SD Card!";
    t.debug = app.debugDisplay != 0;
    t.status = StatusText(app.osdStatus);
    int dc = Tenths(app.dcVoltage);
    std::snprintf(text, sizeof text, "%s%sMIC:%s VOL:%d %2d.%dV",
        app.gpsExist && (app.gpsFix || g_blink == 1) ? "GPS " : "    ", app.dvrMode == 2 ? "P " : "  ",
        setup.voiceRecording ? "ON " : "OFF", static_cast<int>(setup.speakerVolume), dc / 10, dc % 10);
    t.state = text;
    if (t.debug) {
        char sensor[129] = {};
        if (str_gsensor)
            std::memcpy(sensor, str_gsensor, 128);  // the task may be rewriting it
        t.sensor = sensor;
    }
    t.file = g_LastMakeFile;
    if (t.debug) {
        std::snprintf(text, sizeof text, "[%s]", __DATE__);
        t.corner = text;
    } else {
        t.corner = t.version;
    }
    if (t.debug) {
        std::snprintf(text, sizeof text, "MCU Ver: %d", static_cast<int>(app.mcuVersion));
        t.mcu = text;
        int battery = Tenths(app.batteryVoltage);
        std::snprintf(text, sizeof text, "Battery: %d.%d", battery / 10, battery % 10);
        t.battery = text;
        t.batteryColour = app.charging ? DVR_COLOR_RED : DVR_COLOR_GREY;
        std::snprintf(text, sizeof text, "Temp   : %d  ", static_cast<int>(app.temperature));
        t.temperature = text;
        std::snprintf(text, sizeof text, "DC     : %d.%d ", dc / 10, dc % 10);
        t.dc = text;
        t.error = dvr_last_error;
    }
    // The plane the OSD draws into: the LCD's when it is on, else the TV's.
    int width = 0, height = 0;
    if (!DvrDisplayOSDSize(hDsp, &width, &height))
        return;
    for (const OsdBox& box : OsdLayout(t, width, height))
        Draw(box);
}

DVRDSP_HANDLE BboxAppChangeDisplay(DVRDSP_HANDLE dsp, int toLcd, DvrDisplayParam* display)
{
    if (dsp) {
        DvrDisplayOSDDeInit(dsp);
        DvrDisplayTVOff(dsp);
        DvrDisplayLCDOff(dsp, 1);
        DvrDisplayDeInit(dsp);
    }
    hDsp = nullptr;
    DVRDSP_HANDLE next = DvrDisplayInit();
    if (!next)
        return nullptr;
    hDsp = next;
    DvrCfg& c = g_DvrCfg;
    const char* device = toLcd ? "/dev/fb0" : "/dev/fb1";
    struct Window {
        int x, y, width, height;
    };
    const Window lcd[2] = {{0, 0, 480, 320}, {240, 0, 240, 160}};
    const Window tv[2] = {{0, 0, 720, 480}, {336, 0, 360, 240}};
    const Window* windows = toLcd ? lcd : tv;
    bool ok = toLcd ? DvrDisplayLCDOn(next) : (DvrDisplayLCDOff(next, 0) && DvrDisplayTVOn(next, 1));
    if (ok)
        ok = DvrDisplayOSDInit(next);
    std::snprintf(c.displayType, sizeof c.displayType, "%s", toLcd ? "LCD" : "NTSC");
    for (int i = 0; i < 2; ++i) {
        if (!c.displayOn[i])
            continue;
        std::snprintf(c.displayDevice[i], sizeof c.displayDevice[i], "%s", device);
        c.displayX[i] = windows[i].x;
        c.displayY[i] = windows[i].y;
        c.displayWidth[i] = windows[i].width;
        c.displayHeight[i] = windows[i].height;
    }
    g_DevWidth = toLcd ? 480 : 720;
    g_DevHeight = toLcd ? 320 : 480;
    if (display) {
        std::memset(display, 0, sizeof *display);
        dvr_display_param_init(display);
        DvrSetDisp(hDvr, display);
    }
    DvrRect screen {0, 0, g_DevWidth, g_DevHeight};
    DvrDisplayOSDTransP(next, &screen);
    if (!ok)
        std::printf("BboxAppChangeDisplay %s output failed\n", toLcd ? "LCD" : "TV");
    return next;
}
