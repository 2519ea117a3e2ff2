// STAND-INS of the display and OSD (see dvr_display.h).
#include "dvr_display.h"

#include "standin.h"

struct DvrDisplay {
    int unused;
};

namespace {
DvrDisplay g_display;
}

DVRDSP_HANDLE DvrDisplayInit()
{
    return standin::Call("DvrDisplayInit", 1) ? &g_display : nullptr;
}

void DvrDisplayDeInit(DVRDSP_HANDLE)
{
    standin::Call("DvrDisplayDeInit", 0);
}

int DvrDisplayLCDOn(DVRDSP_HANDLE)
{
    return static_cast<int>(standin::Call("DvrDisplayLCDOn", 1));
}

int DvrDisplayLCDOff(DVRDSP_HANDLE, int close)
{
    return static_cast<int>(standin::Call("DvrDisplayLCDOff", 1, "%d", close));
}

int DvrDisplayTVOn(DVRDSP_HANDLE, int mode)
{
    return static_cast<int>(standin::Call("DvrDisplayTVOn", 1, "%d", mode));
}

int DvrDisplayTVOff(DVRDSP_HANDLE)
{
    return static_cast<int>(standin::Call("DvrDisplayTVOff", 1));
}

int DvrDisplayGetLCDSize(DVRDSP_HANDLE, int* width, int* height)
{
    if (width)
        *width = 480;
    if (height)
        *height = 320;
    return static_cast<int>(standin::Call("DvrDisplayGetLCDSize", 1));
}

int DvrDisplayGetTVSize(DVRDSP_HANDLE, int* width, int* height)
{
    if (width)
        *width = 720;
    if (height)
        *height = 480;
    return static_cast<int>(standin::Call("DvrDisplayGetTVSize", 1));
}

int DvrDisplayOSDInit(DVRDSP_HANDLE)
{
    return static_cast<int>(standin::Call("DvrDisplayOSDInit", 1));
}

int DvrDisplayOSDDeInit(DVRDSP_HANDLE)
{
    return static_cast<int>(standin::Call("DvrDisplayOSDDeInit", 1));
}

int DvrDisplayOSDBlack(DVRDSP_HANDLE, DvrRect* r)
{
    return static_cast<int>(
        standin::Call("DvrDisplayOSDBlack", 1, "%d %d %d %d", r ? r->x : 0, r ? r->y : 0, r ? r->width : 0,
            r ? r->height : 0));
}

int DvrDisplayOSDTransP(DVRDSP_HANDLE, DvrRect* r)
{
    return static_cast<int>(
        standin::Call("DvrDisplayOSDTransP", 1, "%d %d %d %d", r ? r->x : 0, r ? r->y : 0, r ? r->width : 0,
            r ? r->height : 0));
}

int DvrDisplayOSDText(DVRDSP_HANDLE, DvrRect* r, DvrTextRequest* t)
{
    return static_cast<int>(standin::Call("DvrDisplayOSDText", 1, "%d %d %d %d %04x %04x %s", r ? r->x : 0,
        r ? r->y : 0, r ? r->width : 0, r ? r->height : 0, t ? t->foreground : 0, t ? t->background : 0,
        t && t->text ? t->text : ""));
}

void osd_prepare()
{
    standin::Call("osd_prepare", 0);
}

DVRDSP_HANDLE BboxAppChangeDisplay(DVRDSP_HANDLE dsp, int toLcd, DvrDisplayParam*)
{
    standin::Call("BboxAppChangeDisplay", 0, "%d", toLcd);
    return dsp;
}

// Called for every frame: noting each call would fill the call log, so
// these stand-ins leave the frame as it is.
void DvrFrameStamp1(unsigned char*, int, int) {}
void DvrFrameStamp2(unsigned char*, int, int) {}
void DvrFrameStamp3(unsigned char*, int, int) {}
void DvrFrameStamp4(unsigned char*, int, int) {}
