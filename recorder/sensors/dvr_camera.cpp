// STAND-INS: Camera control files of the channels.
#include "dvr_camera.h"

#include "standin.h"

// Stand-ins keep the final signatures but use few of the arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

int CameraParkingIn(int channel)
{
    return static_cast<int>(standin::Call("CameraParkingIn", 1, "%d", channel));
}

int CameraParkingOut(int channel)
{
    return static_cast<int>(standin::Call("CameraParkingOut", 1, "%d", channel));
}


int CameraInit(int channel)
{
    return static_cast<int>(standin::Call("CameraInit", 1, "%d", channel));
}

int CameraDeInit(int channel)
{
    return static_cast<int>(standin::Call("CameraDeInit", 1, "%d", channel));
}

int CameraInitSetFps(int channel, int fps)
{
    return static_cast<int>(standin::Call("CameraInitSetFps", 1, "%d %d", channel, fps));
}

int CameraSetFrameType(int channel, int type)
{
    return static_cast<int>(standin::Call("CameraSetFrameType", 1, "%d %d", channel, type));
}
