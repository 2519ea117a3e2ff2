// Lane-departure warning glue: the engine's lane-departure parameters with
// their start values, switching it on and off, its callbacks, and the
// warning messages (DVR_LDWS_WARN_LEFT / RIGHT) for the main loop.
//
// Thread contract: init, enable, reset and the getters/setters from the
// main thread; the callbacks run on the engine's front capture thread and
// only read the remembered queue and engine and post.
#pragma once

#include "zvdvr.h"

#include <cstdint>

void DvrLdwsInit(void* engine);
int DvrLdwsEnable(void* engine, void* queue, int on);
int DvrLdwsReset(void* engine, int mode);
// `out` becomes nonzero while a warning is on.
int DvrLdwsGetState(void* engine, int* out);

int DvrLdwsGetWarningValue(void* engine, std::int32_t* value);
int DvrLdwsGetStatusValue(void* engine, std::int32_t* value);
int DvrLdwsGetLcdWidth(void* engine, std::int32_t* value);
int DvrLdwsGetLcdHeight(void* engine, std::int32_t* value);
int DvrLdwsGetVanishingXY(void* engine, std::int32_t* x, std::int32_t* y);
int DvrLdwsGetLeftWarningAngle(void* engine, std::int32_t* value);
int DvrLdwsGetRightWarningAngle(void* engine, std::int32_t* value);
int DvrLdwsGetCalibrationAreaWidthGap(void* engine, std::int32_t* value);
int DvrLdwsGetCalibrationAreaHeightGap(void* engine, std::int32_t* value);
// Lines and the area: four values each (x1, y1, x2, y2).
int DvrLdwsGetLeftLanePoint(void* engine, std::int32_t* points);
int DvrLdwsGetRightLanePoint(void* engine, std::int32_t* points);
int DvrLdwsGetLeftWarningPoint(void* engine, std::int32_t* points);
int DvrLdwsGetRightWarningPoint(void* engine, std::int32_t* points);
int DvrLdwsGetCalilbrationArea(void* engine, std::int32_t* points);

int DvrLdwsSetLcdWidth(void* engine, std::int32_t value);
int DvrLdwsSetLcdHeight(void* engine, std::int32_t value);
int DvrLdwsSetVanishingXY(void* engine, std::int32_t x, std::int32_t y);
int DvrLdwsSetLeftWarningAngle(void* engine, std::int32_t value);
int DvrLdwsSetRightWarningAngle(void* engine, std::int32_t value);
int DvrLdwsSetCalibrationAreaWidthGap(void* engine, std::int32_t value);
int DvrLdwsSetCalibrationAreaHeightGap(void* engine, std::int32_t value);

// Engine callbacks (slots 27 to 30 of the engine's callback record).
int DvrLdwsNone(ZVDVR_LDWS_INFO* info);
int DvrLdwsWarningLeft(ZVDVR_LDWS_INFO* info);
int DvrLdwsWarningRight(ZVDVR_LDWS_INFO* info);
int DvrLdwsCalibrationTimeout(void);
