// STAND-INS: G-sensor task: impact and movement detection.
#include "dvr_gsensor.h"

#include "standin.h"

// Stand-ins keep the final signatures but use few of the arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

int GSensorManageStart(DVR_MSG_HANDLE queue)
{
    return static_cast<int>(standin::Call("GSensorManageStart", 1));
}

void GSensorManageStop()
{
    standin::Call("GSensorManageStop", 0);
}

