// Display and on-screen display of the stand-alone setting.
//
// STAND-INS until the display module lands: each call notes itself
// (standin.h) and succeeds; the LCD reports 480 x 320 and the TV 720 x 480.
// Thread contract: main thread.
#pragma once

#include "dvr_config.h"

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

enum { DVR_COLOR_WHITE = 0xFFFF, DVR_COLOR_BLACK = 0x0000, DVR_COLOR_KEY = 0xF4F9 };

DVRDSP_HANDLE DvrDisplayInit();
void DvrDisplayDeInit(DVRDSP_HANDLE dsp);
int DvrDisplayLCDOn(DVRDSP_HANDLE dsp);
int DvrDisplayLCDOff(DVRDSP_HANDLE dsp, int close);
int DvrDisplayTVOn(DVRDSP_HANDLE dsp, int mode);  // 1 NTSC, 2 PAL
int DvrDisplayTVOff(DVRDSP_HANDLE dsp);
int DvrDisplayGetLCDSize(DVRDSP_HANDLE dsp, int* width, int* height);
int DvrDisplayGetTVSize(DVRDSP_HANDLE dsp, int* width, int* height);
int DvrDisplayOSDInit(DVRDSP_HANDLE dsp);
int DvrDisplayOSDDeInit(DVRDSP_HANDLE dsp);
int DvrDisplayOSDBlack(DVRDSP_HANDLE dsp, DvrRect* rect);
int DvrDisplayOSDTransP(DVRDSP_HANDLE dsp, DvrRect* rect);
int DvrDisplayOSDText(DVRDSP_HANDLE dsp, DvrRect* rect, DvrTextRequest* text);
void osd_prepare();
// Switches the stand-alone output between LCD and TV; returns the new handle.
DVRDSP_HANDLE BboxAppChangeDisplay(DVRDSP_HANDLE dsp, int toLcd, DvrDisplayParam* display);
// Frame-stamp callbacks of channels 1 to 4 (engine threads): text into the
// frame's luma plane before it is encoded.
void DvrFrameStamp1(unsigned char* luma, int width, int height);
void DvrFrameStamp2(unsigned char* luma, int width, int height);
void DvrFrameStamp3(unsigned char* luma, int width, int height);
void DvrFrameStamp4(unsigned char* luma, int width, int height);
