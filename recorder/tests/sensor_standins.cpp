// Test doubles of the sensor modules for the tests of the core and the
// storage manager: each call notes itself in the stand-in call log
// (standin.h) and succeeds, so those tests check the core's decisions
// without the sensor threads and devices. Linked before zvdvr_core, they
// take the place of the real modules (every function of a module is here,
// so the linker never pulls the real one in beside them).
#include "dvr_camera.h"
#include "dvr_enm.h"
#include "dvr_gps.h"
#include "dvr_gsensor.h"
#include "dvr_ldws.h"
#include "dvr_motion.h"
#include "dvr_orb_update.h"
#include "standin.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

using standin::Call;

// The second argument of Call is the answer given while no test has set one with
// standin::SetResult, so this start succeeds with 1 by default; the start-up test sets it to 0 to
// reach the G-sensor failure path.
int GSensorManageStart(DVR_MSG_HANDLE) { return static_cast<int>(Call("GSensorManageStart", 1)); }
// Stop calls only log themselves; their default answer of 0 is thrown away.
void GSensorManageStop() { Call("GSensorManageStop", 0); }
// Zeroes all three trigger levels without logging, so no test can change them; the caller must
// pass room for at least three ints.
void GetTriggerLevel(int level[3]) { level[0] = level[1] = level[2] = 0; }
// The run hooks neither log nor act, so they leave no entry in the call log.
void GSensorRunBegin(GSensorRun*, long) {}
void GSensorRunCycle(GSensorRun*, long) {}

int GpsManageStart(DVR_MSG_HANDLE) { return static_cast<int>(Call("GpsManageStart", 1)); }
void GpsManageStop() { Call("GpsManageStop", 0); }
// Returns 0 without logging, so no test can change this value.
time_t GpsClockFloor() { return 0; }

// Each of the motion starts and queries below answers 1 unless a test sets another result.
int DvrMotionTaskStart(DVR_MSG_HANDLE) { return static_cast<int>(Call("DvrMotionTaskStart", 1)); }
void DvrMotionTaskStop() { Call("DvrMotionTaskStop", 0); }
void DvrMotionTimeClear() { Call("DvrMotionTimeClear", 0); }
int DVRParkingcheckStart() { return static_cast<int>(Call("DVRParkingcheckStart", 1)); }
int DvrMotionDetected(void) { return static_cast<int>(Call("DvrMotionDetected", 1)); }
int DvrNoMotion(void) { return static_cast<int>(Call("DvrNoMotion", 1)); }
int DvrORBMotionDetected(void) { return static_cast<int>(Call("DvrORBMotionDetected", 1)); }
// Does nothing and logs nothing, so the message handle is never used.
void DvrMotionHandle(int, long, DVR_MSG_HANDLE) {}

// The start-up test sets this to 0 for its messenger failure case.
int EnmInit() { return static_cast<int>(Call("EnmInit", 1)); }
void EnmClear() { Call("EnmClear", 0); }
void EnmExit() { Call("EnmExit", 0); }
// A null path is logged as "(null)" so the %s format is never handed a null pointer; the same
// holds for the three calls below.
void EnmAddEvt(const char* path) { Call("EnmAddEvt", 0, "%s", path ? path : "(null)"); }
void EnmAddMot(const char* path) { Call("EnmAddMot", 0, "%s", path ? path : "(null)"); }
void EnmDelEvt(const char* path) { Call("EnmDelEvt", 0, "%s", path ? path : "(null)"); }
void EnmDelMot(const char* path) { Call("EnmDelMot", 0, "%s", path ? path : "(null)"); }

// The camera calls log their channel and values, so a test can tell which channel each call went
// to.
int CameraInit(int channel) { return static_cast<int>(Call("CameraInit", 1, "%d", channel)); }
int CameraDeInit(int channel) { return static_cast<int>(Call("CameraDeInit", 1, "%d", channel)); }
int CameraInitSetFps(int channel, int fps) { return static_cast<int>(Call("CameraInitSetFps", 1, "%d %d", channel, fps)); }
int CameraSetFrameType(int channel, int type) { return static_cast<int>(Call("CameraSetFrameType", 1, "%d %d", channel, type)); }
int CameraParkingIn(int channel) { return static_cast<int>(Call("CameraParkingIn", 1, "%d", channel)); }
int CameraParkingOut(int channel) { return static_cast<int>(Call("CameraParkingOut", 1, "%d", channel)); }

// Only logged: the handle passed in is never read.
void DvrLdwsInit(void*) { Call("DvrLdwsInit", 0); }
int DvrLdwsEnable(void*, void*, int on) { return static_cast<int>(Call("DvrLdwsEnable", 1, "%d", on)); }
int DvrLdwsReset(void*, int mode) { return static_cast<int>(Call("DvrLdwsReset", 1, "%d", mode)); }
// The warning state is what a test sets as the result of "DvrLdwsGetState".
int DvrLdwsGetState(void*, int* out)
{
    // A test's result for "DvrLdwsGetState" becomes the state; without one it is 0.
    int state = static_cast<int>(Call("DvrLdwsGetState", 0));
    if (out)
        *out = state;
    // Returns 1 whatever the state, so callers always see a successful read.
    return 1;
}
// #name makes the log entry exactly the function's name. The getters leave their out-pointer
// unwritten, so callers keep whatever value they had.
#define ZV_LDWS_GET(name) int name(void*, std::int32_t*) { return static_cast<int>(Call(#name, 1)); }
#define ZV_LDWS_SET(name) int name(void*, std::int32_t) { return static_cast<int>(Call(#name, 1)); }
// Each line below defines one getter or setter that logs its name and answers 1 by default.
ZV_LDWS_GET(DvrLdwsGetWarningValue)
ZV_LDWS_GET(DvrLdwsGetStatusValue)
ZV_LDWS_GET(DvrLdwsGetLcdWidth)
ZV_LDWS_GET(DvrLdwsGetLcdHeight)
int DvrLdwsGetVanishingXY(void*, std::int32_t*, std::int32_t*) { return static_cast<int>(Call("DvrLdwsGetVanishingXY", 1)); }
ZV_LDWS_GET(DvrLdwsGetLeftWarningAngle)
ZV_LDWS_GET(DvrLdwsGetRightWarningAngle)
ZV_LDWS_GET(DvrLdwsGetCalibrationAreaWidthGap)
ZV_LDWS_GET(DvrLdwsGetCalibrationAreaHeightGap)
ZV_LDWS_GET(DvrLdwsGetLeftLanePoint)
ZV_LDWS_GET(DvrLdwsGetRightLanePoint)
ZV_LDWS_GET(DvrLdwsGetLeftWarningPoint)
ZV_LDWS_GET(DvrLdwsGetRightWarningPoint)
ZV_LDWS_GET(DvrLdwsGetCalilbrationArea)
ZV_LDWS_SET(DvrLdwsSetLcdWidth)
ZV_LDWS_SET(DvrLdwsSetLcdHeight)
int DvrLdwsSetVanishingXY(void*, std::int32_t, std::int32_t) { return static_cast<int>(Call("DvrLdwsSetVanishingXY", 1)); }
ZV_LDWS_SET(DvrLdwsSetLeftWarningAngle)
ZV_LDWS_SET(DvrLdwsSetRightWarningAngle)
ZV_LDWS_SET(DvrLdwsSetCalibrationAreaWidthGap)
ZV_LDWS_SET(DvrLdwsSetCalibrationAreaHeightGap)
int DvrLdwsNone(ZVDVR_LDWS_INFO*) { return 0; }
int DvrLdwsWarningLeft(ZVDVR_LDWS_INFO*) { return static_cast<int>(Call("DvrLdwsWarningLeft", 1)); }
int DvrLdwsWarningRight(ZVDVR_LDWS_INFO*) { return static_cast<int>(Call("DvrLdwsWarningRight", 1)); }
int DvrLdwsCalibrationTimeout(void) { return static_cast<int>(Call("DvrLdwsCalibrationTimeout", 1)); }

// Logs the device, operation and value, so the start-up test can look for entries such as
// "DevUpdateViaUSB /dev/video7 3 0".
int DevUpdateViaUSB(const char* device, int operation, int value, void*)
{
    return static_cast<int>(Call("DevUpdateViaUSB", 1, "%s %d %d", device, operation, value));
}
// Logs both paths and leaves the media parameters unwritten.
int OrbGetDeviceNum(char* previewPath, char* streamPath, DvrMediaParam*)
{
    return static_cast<int>(Call("OrbGetDeviceNum", 1, "%s %s", previewPath, streamPath));
}
int OrbConnectWait(const char* streamPath) { return static_cast<int>(Call("OrbConnectWait", 1, "%s", streamPath)); }
