// STAND-INS: Motion task and parking requests.
#include "dvr_motion.h"

#include "standin.h"

// Stand-ins keep the final signatures but use few of the arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

int DvrMotionTaskStart(DVR_MSG_HANDLE queue)
{
    return static_cast<int>(standin::Call("DvrMotionTaskStart", 1));
}

void DvrMotionTaskStop()
{
    standin::Call("DvrMotionTaskStop", 0);
}

void DvrMotionTimeClear()
{
    standin::Call("DvrMotionTimeClear", 0);
}

int DVRParkingcheckStart()
{
    return static_cast<int>(standin::Call("DVRParkingcheckStart", 1));
}


// Called every second while the picture moves or stays still: noting each
// call would fill the call log, so these stand-ins only answer.
int DvrMotionDetected(void)
{
    return 1;
}

int DvrNoMotion(void)
{
    return 1;
}
