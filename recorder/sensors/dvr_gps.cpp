// STAND-INS: GPS task: NMEA reader and clock.
#include "dvr_gps.h"

#include "standin.h"

// Stand-ins keep the final signatures but use few of the arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

int GpsManageStart(DVR_MSG_HANDLE queue)
{
    return static_cast<int>(standin::Call("GpsManageStart", 1));
}

void GpsManageStop()
{
    standin::Call("GpsManageStop", 0);
}

