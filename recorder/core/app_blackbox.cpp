// The run setting and message-ready flag; STAND-INS of the recording-mode
// operations (see app_blackbox.h).
#include "app_blackbox.h"

#include "dvr_config.h"
#include "standin.h"

volatile int g_MsgReadyFlag = 0;

void BBoxAppSetMsgReady(int flag)
{
    g_MsgReadyFlag = flag;
}

int BboxAppisStandAloneMode()
{
    return g_DvrCfg.useFb ? 1 : 0;
}

void BboxAppModeControl(std::uint32_t code)
{
    standin::Call("BboxAppModeControl", 0, "%u", code);
}

int BboxAppGetStatus()
{
    return static_cast<int>(standin::Call("BboxAppGetStatus", 0));
}

void BboxAppSetStatus(int status)
{
    standin::Call("BboxAppSetStatus", 0, "%d", status);
}

int BboxAppGetSubStatus()
{
    return static_cast<int>(standin::Call("BboxAppGetSubStatus", 0));
}

void BboxAppSetSubStatus(int status)
{
    standin::Call("BboxAppSetSubStatus", 0, "%d", status);
}

void BboxAppStatusPrint()
{
    standin::Call("BboxAppStatusPrint", 0);
}

int BboxAppisParkingMode()
{
    return static_cast<int>(standin::Call("BboxAppisParkingMode", 0));
}

int BboxAppisEventRecording()
{
    return static_cast<int>(standin::Call("BboxAppisEventRecording", 0));
}

int BboxAppisMotionDetecting()
{
    return static_cast<int>(standin::Call("BboxAppisMotionDetecting", 0));
}

int BboxAppisNormalMode()
{
    return static_cast<int>(standin::Call("BboxAppisNormalMode", 0));
}

int BboxAppisMediaRemoved()
{
    return static_cast<int>(standin::Call("BboxAppisMediaRemoved", 0));
}

int BboxAppisStreamingMode()
{
    return static_cast<int>(standin::Call("BboxAppisStreamingMode", 0));
}

int BboxAppClearError(std::uint32_t code)
{
    return static_cast<int>(standin::Call("BboxAppClearError", 0, "%u", code));
}

int BboxAppCheckError(std::uint32_t code)
{
    return static_cast<int>(standin::Call("BboxAppCheckError", 0, "%u", code));
}

void BboxAppDoneCallback(int kind)
{
    standin::Call("BboxAppDoneCallback", 0, "%d", kind);
}

int BboxAppPrepareRecord()
{
    return static_cast<int>(standin::Call("BboxAppPrepareRecord", 1));
}

void BboxAppSensorSet()
{
    standin::Call("BboxAppSensorSet", 0);
}

void BboxAppMDControl(int action)
{
    standin::Call("BboxAppMDControl", 0, "%d", action);
}

void BboxAppResouceInit()
{
    standin::Call("BboxAppResouceInit", 0);
}

void BboxAppResouceFree()
{
    standin::Call("BboxAppResouceFree", 0);
}

int BboxAppWriteDataStream(int kind, const void*, int size)
{
    return static_cast<int>(standin::Call("BboxAppWriteDataStream", 0, "%d %d", kind, size));
}
