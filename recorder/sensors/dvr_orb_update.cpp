// STAND-INS: External camera update over USB.
#include "dvr_orb_update.h"

#include "standin.h"

// Stand-ins keep the final signatures but use few of the arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

int DevUpdateViaUSB(const char* device, int operation, int value, void* argument)
{
    return static_cast<int>(standin::Call("DevUpdateViaUSB", 1, "%s %d %d", device, operation, value));
}

int OrbGetDeviceNum(char* previewPath, char* streamPath, DvrMediaParam* media)
{
    return static_cast<int>(standin::Call("OrbGetDeviceNum", 1, "%s %s", previewPath, streamPath));
}

int OrbConnectWait(const char* streamPath)
{
    return static_cast<int>(standin::Call("OrbConnectWait", 1, "%s", streamPath));
}

