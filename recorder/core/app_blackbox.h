// Application logic of the recorder: the run setting and the message-ready
// flag (here), and the recording status with its mode control, which other
// modules query.
//
// STAND-INS (until the recording-mode module lands): every BboxApp* call
// below the marked line only notes itself (standin.h); queries answer 0 and
// operations succeed unless a test sets another result.
// Thread contract: g_MsgReadyFlag is a plain flag written by the main thread
// and read by every task; the status is written by the main thread.
#pragma once

#include <cstdint>

extern volatile int g_MsgReadyFlag;

void BBoxAppSetMsgReady(int flag);
// 1 when the configuration's usefb is nonzero (stand-alone), else 0.
int BboxAppisStandAloneMode();

// ---- stand-ins ----
void BboxAppModeControl(std::uint32_t code);
int BboxAppGetStatus();
void BboxAppSetStatus(int status);
int BboxAppGetSubStatus();
void BboxAppSetSubStatus(int status);
void BboxAppStatusPrint();
int BboxAppisParkingMode();
int BboxAppisEventRecording();
int BboxAppisMotionDetecting();
int BboxAppisNormalMode();
int BboxAppisMediaRemoved();
int BboxAppisStreamingMode();
int BboxAppClearError(std::uint32_t code);
int BboxAppCheckError(std::uint32_t code);
void BboxAppDoneCallback(int kind);
int BboxAppPrepareRecord();
void BboxAppSensorSet();
void BboxAppMDControl(int action);
void BboxAppResouceInit();
void BboxAppResouceFree();
int BboxAppWriteDataStream(int kind, const void* data, int size);
void BboxAppSetMotionDetectTime(std::uint32_t time); void BboxAppSetNoMotionDetectTime(std::uint32_t time);
