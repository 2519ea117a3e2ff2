// Lane-departure warning glue between the engine and the main loop.
#include "dvr_ldws.h"

#include "dvr_message.h"
#include "zv_trace.h"

#include <atomic>

namespace {

// Set by DvrLdwsEnable and read by the callbacks on the capture thread, hence atomics;
// DvrLdwsReset also compares against the remembered engine.
std::atomic<void*> g_engine{nullptr};
std::atomic<void*> g_queue{nullptr};

// Traces and returns 0 for a null engine or output; otherwise it returns the engine's own result.
int Get(void* engine, int id, std::int32_t* value, const char* what)
{
    if (!engine || !value) {
        ZV_TRACE(ZV_TRACE_ERROR, "[DVR_LDWS] : LDWS Get %s Failed .. !!\n", what);
        return 0;
    }
    return ZVDVR_GetValueLdws(engine, id, value);
}

// Same as Get for a write: only a null engine is rejected.
int Set(void* engine, int id, std::int32_t value, const char* what)
{
    if (!engine) {
        ZV_TRACE(ZV_TRACE_ERROR, "[DVR_LDWS] : LDWS Set %s Failed .. !!\n", what);
        return 0;
    }
    return ZVDVR_SetValueLdws(engine, id, value);
}

// Traces the callback's info when given, then the engine's current values if an engine is enabled,
// then posts `message` to the remembered queue; the post depends on neither trace, and the result
// is DVRMessageSend's, or 0 without a queue.
int Warning(ZVDVR_LDWS_INFO* info, const char* name, const char* side, int message)
{
    if (info) {
        const ZVDVR_LDWS_INFO& i = *info;
        ZV_TRACE(ZV_TRACE_DETAIL,
            "[DVR_LDWS] %s: warn(%d), status(%d), v(%d,%d), lane:l(%d,%d-%d,%d), lane:r(%d,%d-%d,%d), "
            "warn:l(%d,%d-%d,%d), warn:r(%d,%d-%d,%d), a(%d,%d,%d,%d), L-angle(%d), R-angle(%d), cal_w(%d), cal_h(%d)\n",
            name, i.warning, i.status, i.vanishingX, i.vanishingY, i.leftLane[0], i.leftLane[1], i.leftLane[2],
            i.leftLane[3], i.rightLane[0], i.rightLane[1], i.rightLane[2], i.rightLane[3], i.leftWarning[0],
            i.leftWarning[1], i.leftWarning[2], i.leftWarning[3], i.rightWarning[0], i.rightWarning[1],
            i.rightWarning[2], i.rightWarning[3], i.calibrationArea[0], i.calibrationArea[1], i.calibrationArea[2],
            i.calibrationArea[3], i.leftAngle, i.rightAngle, i.calibrationWidthGap, i.calibrationHeightGap);
    }
    void* engine = g_engine.load();
    if (engine) {
        // Ids 0 to 9 are single values and 10 to 14 are four-value points, read in the order the
        // trace labels them; results are ignored, and the zeroed arrays show 0 for any read that
        // fails.
        std::int32_t v[10] = {};
        for (int id = 0; id < 10; ++id)
            ZVDVR_GetValueLdws(engine, id, &v[id]);
        std::int32_t p[5][4] = {};
        for (int id = 10; id < 15; ++id)
            ZVDVR_GetValueLdws(engine, id, p[id - 10]);
        ZV_TRACE(ZV_TRACE_DETAIL,
            "%sret_warning(%d),ret_status(%d),lcd_width(%d),lcd_height(%d),vanishing:x,y(%d, %d),left_angle(%d),"
            "right_angle(%d),left_lane(%d,%d-%d,%d),right_lane(%d,%d-%d,%d),left_warning(%d,%d-%d,%d),"
            "right_warning(%d,%d-%d,%d),cal_area(%d,%d,%d,%d)\n",
            side, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], p[0][0], p[0][1], p[0][2], p[0][3], p[1][0], p[1][1],
            p[1][2], p[1][3], p[2][0], p[2][1], p[2][2], p[2][3], p[3][0], p[3][1], p[3][2], p[3][3], p[4][0], p[4][1],
            p[4][2], p[4][3]);
    }
    void* queue = g_queue.load();
    if (!queue)
        return 0;
    // The post carries no data, only the message id.
    DvrMsg m{message, nullptr, 0};
    return DVRMessageSend(static_cast<DVR_MSG_HANDLE>(queue), &m);
}

}  // namespace

// A null engine is ignored; otherwise eight start values go in: a 480 by 320 screen with the
// vanishing point at its centre (240, 160), warning angles 65 and 115, and calibration gaps 40 and
// 25.
void DvrLdwsInit(void* engine)
{
    if (!engine)
        return;
    static const std::int32_t kStart[][2] = {{ZVDVR_LDWS_LCD_WIDTH, 480}, {ZVDVR_LDWS_LCD_HEIGHT, 320},
        {ZVDVR_LDWS_VANISHING_X, 240}, {ZVDVR_LDWS_VANISHING_Y, 160}, {ZVDVR_LDWS_LEFT_ANGLE, 65},
        {ZVDVR_LDWS_RIGHT_ANGLE, 115}, {ZVDVR_LDWS_CAL_WIDTH_GAP, 40}, {ZVDVR_LDWS_CAL_HEIGHT_GAP, 25}};
    for (const auto& start : kStart)
        ZVDVR_SetValueLdws(engine, start[0], start[1]);
}

int DvrLdwsEnable(void* engine, void* queue, int on)
{
    // Both are stored before the check, so a call with a null engine or queue also stops the
    // callbacks' engine trace or their posts.
    g_engine = engine;
    g_queue = queue;
    if (!engine || !queue) {
        ZV_TRACE(ZV_TRACE_ERROR, "[DVR_LDWS] : LDWS Enable Failed .. !!\n");
        return 0;
    }
    return ZVDVR_EnableLdws(engine, on);
}

int DvrLdwsReset(void* engine, int mode)
{
    // Only the engine last given to DvrLdwsEnable may be reset.
    if (!engine || engine != g_engine.load()) {
        ZV_TRACE(ZV_TRACE_ERROR, "[DVR_LDWS] : LDWS Reset Failed .. !!\n");
        return 0;
    }
    return ZVDVR_ResetLdws(engine, mode);
}

int DvrLdwsGetState(void* engine, int* out)
{
    if (!engine || !out) {
        ZV_TRACE(ZV_TRACE_ERROR, "[DVR_LDWS] : LDWS Get State Failed .. !!\n");
        return 0;
    }
    return ZVDVR_GetStateLdws(engine, out);
}

// One-line getters: each maps to one engine id through Get.
int DvrLdwsGetWarningValue(void* e, std::int32_t* v) { return Get(e, ZVDVR_LDWS_WARNING, v, "warning value"); }
int DvrLdwsGetStatusValue(void* e, std::int32_t* v) { return Get(e, ZVDVR_LDWS_STATUS, v, "status value"); }
int DvrLdwsGetLcdWidth(void* e, std::int32_t* v) { return Get(e, ZVDVR_LDWS_LCD_WIDTH, v, "Lcd width"); }
int DvrLdwsGetLcdHeight(void* e, std::int32_t* v) { return Get(e, ZVDVR_LDWS_LCD_HEIGHT, v, "Lcd height"); }
int DvrLdwsGetVanishingXY(void* e, std::int32_t* x, std::int32_t* y)
{
    if (!y) {
        ZV_TRACE(ZV_TRACE_ERROR, "[DVR_LDWS] : LDWS Get vanishing point Failed .. !!\n");
        return 0;
    }
    // Short-circuit: Y is read only after X succeeds, and the result is 1 only when both results
    // are nonzero.
    return Get(e, ZVDVR_LDWS_VANISHING_X, x, "vanishing point") && Get(e, ZVDVR_LDWS_VANISHING_Y, y, "vanishing point");
}
int DvrLdwsGetLeftWarningAngle(void* e, std::int32_t* v) { return Get(e, ZVDVR_LDWS_LEFT_ANGLE, v, "left warning angle"); }
int DvrLdwsGetRightWarningAngle(void* e, std::int32_t* v) { return Get(e, ZVDVR_LDWS_RIGHT_ANGLE, v, "right warning angle"); }
int DvrLdwsGetCalibrationAreaWidthGap(void* e, std::int32_t* v)
{
    return Get(e, ZVDVR_LDWS_CAL_WIDTH_GAP, v, "calibration area width gap");
}
int DvrLdwsGetCalibrationAreaHeightGap(void* e, std::int32_t* v)
{
    return Get(e, ZVDVR_LDWS_CAL_HEIGHT_GAP, v, "calibration area height gap");
}
// These ids fill four values, so the buffer needs room for four.
int DvrLdwsGetLeftLanePoint(void* e, std::int32_t* p) { return Get(e, ZVDVR_LDWS_LEFT_LANE, p, "left lane point"); }
int DvrLdwsGetRightLanePoint(void* e, std::int32_t* p) { return Get(e, ZVDVR_LDWS_RIGHT_LANE, p, "right lane point"); }
int DvrLdwsGetLeftWarningPoint(void* e, std::int32_t* p) { return Get(e, ZVDVR_LDWS_LEFT_WARNING, p, "left warning point"); }
int DvrLdwsGetRightWarningPoint(void* e, std::int32_t* p) { return Get(e, ZVDVR_LDWS_RIGHT_WARNING, p, "right warning point"); }
int DvrLdwsGetCalilbrationArea(void* e, std::int32_t* p) { return Get(e, ZVDVR_LDWS_CAL_AREA, p, "calibration area"); }

// One-line setters: each writes one engine id through Set.
int DvrLdwsSetLcdWidth(void* e, std::int32_t v) { return Set(e, ZVDVR_LDWS_LCD_WIDTH, v, "Lcd width"); }
int DvrLdwsSetLcdHeight(void* e, std::int32_t v) { return Set(e, ZVDVR_LDWS_LCD_HEIGHT, v, "Lcd height"); }
int DvrLdwsSetVanishingXY(void* e, std::int32_t x, std::int32_t y)
{
    // Y is written only when the X write succeeds; the result is 1 only when both results are
    // nonzero.
    return Set(e, ZVDVR_LDWS_VANISHING_X, x, "vanishing point") && Set(e, ZVDVR_LDWS_VANISHING_Y, y, "vanishing point");
}
int DvrLdwsSetLeftWarningAngle(void* e, std::int32_t v) { return Set(e, ZVDVR_LDWS_LEFT_ANGLE, v, "left warning angle"); }
int DvrLdwsSetRightWarningAngle(void* e, std::int32_t v) { return Set(e, ZVDVR_LDWS_RIGHT_ANGLE, v, "right warning angle"); }
int DvrLdwsSetCalibrationAreaWidthGap(void* e, std::int32_t v)
{
    return Set(e, ZVDVR_LDWS_CAL_WIDTH_GAP, v, "calibration area width gap");
}
int DvrLdwsSetCalibrationAreaHeightGap(void* e, std::int32_t v)
{
    return Set(e, ZVDVR_LDWS_CAL_HEIGHT_GAP, v, "calibration area height gap");
}

// Callback with nothing to report: no trace, no post, returns 0.
int DvrLdwsNone(ZVDVR_LDWS_INFO*)
{
    return 0;
}

int DvrLdwsWarningLeft(ZVDVR_LDWS_INFO* info)
{
    // The name tags the info trace, the side tags the engine trace, and the message id is what the
    // main loop receives.
    return Warning(info, "W_LEFT", "[ LEFT ]", DVR_LDWS_WARN_LEFT);
}

int DvrLdwsWarningRight(ZVDVR_LDWS_INFO* info)
{
    return Warning(info, "W_RIGHT", "[ RIGHT ]", DVR_LDWS_WARN_RIGHT);
}

int DvrLdwsCalibrationTimeout(void)
{
    ZV_TRACE(ZV_TRACE_DETAIL, "[DVR_LDWS] CAL_TIMEOUT: \n");
    // Resets the remembered engine with mode 1; with no engine enabled, DvrLdwsReset traces the
    // failure and returns 0.
    return DvrLdwsReset(g_engine.load(), 1);
}
