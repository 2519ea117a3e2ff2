// Display and on-screen display (OSD) of the stand-alone setting, and the
// frame stamps written into every recorded picture.
//
// The LCD is "/dev/fb0", the TV output "/dev/fb1"; the recording engine shows
// the cameras on their video planes, and the OSD draws status texts into
// the 16-bit graphics plane above them, where the key colour 0xF4F9 is
// transparent. Text uses the 8 x 16 font of dvr_font.h, doubled.
//
// Thread contract: the handle and the OSD belong to the main thread (the
// display task only drains its queue). The frame-stamp callbacks run in the
// engine's capture threads, one channel each; each touches only the frame
// it is given and its own channel's counters.
#pragma once

#include "dvr_config.h"

#include <cstdint>
#include <ctime>

struct DvrDisplay;
typedef DvrDisplay* DVRDSP_HANDLE;

struct DvrRect {
    int x, y, width, height;
};

struct DvrTextRequest {
    int foreground;
    int background;
    const char* text;
};

enum {
    DVR_COLOR_WHITE = 0xFFFF,
    DVR_COLOR_RED = 0xF800,
    DVR_COLOR_GREY = 0x8410,
    DVR_COLOR_BLACK = 0x0000,
    DVR_COLOR_KEY = 0xF4F9,
};

DVRDSP_HANDLE DvrDisplayInit();
void DvrDisplayDeInit(DVRDSP_HANDLE dsp);
int DvrDisplayLCDOn(DVRDSP_HANDLE dsp);
int DvrDisplayLCDOff(DVRDSP_HANDLE dsp, int close);
int DvrDisplayTVOn(DVRDSP_HANDLE dsp, int mode);  // 1 NTSC, 2 PAL
int DvrDisplayTVOff(DVRDSP_HANDLE dsp);
int DvrDisplayGetLCDSize(DVRDSP_HANDLE dsp, int* width, int* height);
int DvrDisplayGetTVSize(DVRDSP_HANDLE dsp, int* width, int* height);
// Sets the plane order and key colour and maps the graphics planes of the
// outputs that are on.
int DvrDisplayOSDInit(DVRDSP_HANDLE dsp);
int DvrDisplayOSDDeInit(DVRDSP_HANDLE dsp);
// The size of the plane the OSD draws into; 0 when no output is on.
int DvrDisplayOSDSize(DVRDSP_HANDLE dsp, int* width, int* height);
// Fills draw into the LCD's plane when the LCD is on, else the TV's when
// the TV is on; what passes the screen's edge is cut, a start outside it
// draws nothing (each kind reported once per display).
int DvrDisplayOSDClear(DVRDSP_HANDLE dsp, DvrRect* rect, int colour);
int DvrDisplayOSDBlack(DVRDSP_HANDLE dsp, DvrRect* rect);
int DvrDisplayOSDTransP(DVRDSP_HANDLE dsp, DvrRect* rect);
int DvrDisplayOSDText(DVRDSP_HANDLE dsp, DvrRect* rect, DvrTextRequest* text);
// Redraws the stand-alone OSD from the status record (main loop, once a
// second).
void osd_prepare();
// Switches the stand-alone output between LCD and TV; returns the new handle
// (null when the new display could not be made).
DVRDSP_HANDLE BboxAppChangeDisplay(DVRDSP_HANDLE dsp, int toLcd, DvrDisplayParam* display);

// Frame stamps of channels 1 to 4: the engine's frame-stamp callbacks
// (ZVDVR_STAMP_CB), given the frame's luma plane, its line length and its
// height. Channel 1 carries date, time, frame counter, frame interval, and
// version, microphone and GPS state; the others date, time, counter and
// interval.
void DvrFrameStamp1(std::uint8_t* luma, int width, int height);
void DvrFrameStamp2(std::uint8_t* luma, int width, int height);
void DvrFrameStamp3(std::uint8_t* luma, int width, int height);
void DvrFrameStamp4(std::uint8_t* luma, int width, int height);
// Restarts the frame counters and intervals (a new recording, tests).
void DvrFrameStampReset();

// The wall clock of the OSD and the stamps (board_time by default); tests
// pass a fixed clock, null restores the board's.
void DvrDisplaySetClock(time_t (*clock)());
time_t DvrDisplayNow();
