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

