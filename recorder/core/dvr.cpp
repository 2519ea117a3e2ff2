// STAND-IN engine wrappers: note the call and report success.
#include "dvr.h"

#include "standin.h"

namespace {
int g_engine;  // the address stands for the engine handle
}

DVR_HANDLE DvrCreate(DVR_MSG_HANDLE)
{
    return standin::Call("DvrCreate", 1) ? &g_engine : nullptr;
}

int DvrSetDisp(DVR_HANDLE dvr, DvrDisplayParam*)
{
    return dvr ? static_cast<int>(standin::Call("DvrSetDisp", 1)) : 0;
}

int DvrSetParam(DVR_HANDLE dvr, DvrRecParam* rec, DvrMediaParam*)
{
    return dvr ? static_cast<int>(standin::Call("DvrSetParam", 1, "rec=%d", rec ? rec->startWrite : -1)) : 0;
}

int DvrStart(DVR_HANDLE dvr)
{
    return dvr ? static_cast<int>(standin::Call("DvrStart", 1)) : 0;
}

int DvrStop(DVR_HANDLE dvr, int flushMs)
{
    return dvr ? static_cast<int>(standin::Call("DvrStop", 1, "%d", flushMs)) : 0;
}

int DvrDestroy(DVR_HANDLE dvr)
{
    return dvr ? static_cast<int>(standin::Call("DvrDestroy", 1)) : 0;
}

int DvrEvent(DVR_HANDLE dvr)
{
    return dvr ? static_cast<int>(standin::Call("DvrEvent", 1)) : 0;
}

int DvrStartInfRec(DVR_HANDLE dvr)
{
    return dvr ? static_cast<int>(standin::Call("DvrStartInfRec", 1)) : 0;
}

int DvrStopInfRec(DVR_HANDLE dvr)
{
    return dvr ? static_cast<int>(standin::Call("DvrStopInfRec", 1)) : 0;
}

int DvrStartParkRec(DVR_HANDLE dvr)
{
    return dvr ? static_cast<int>(standin::Call("DvrStartParkRec", 1)) : 0;
}

int DvrStopParkRec(DVR_HANDLE dvr)
{
    return dvr ? static_cast<int>(standin::Call("DvrStopParkRec", 1)) : 0;
}

int DvrPutData(DVR_HANDLE dvr, const void*, int size)
{
    return dvr ? static_cast<int>(standin::Call("DvrPutData", 1, "%d", size)) : 0;
}
