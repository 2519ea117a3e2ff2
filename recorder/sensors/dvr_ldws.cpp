// STAND-INS: Lane departure warning glue.
#include "dvr_ldws.h"

#include "standin.h"

// Stand-ins keep the final signatures but use few of the arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

void DvrLdwsInit(void* engine)
{
    standin::Call("DvrLdwsInit", 0);
}

int DvrLdwsEnable(void* engine, void* queue, int on)
{
    return static_cast<int>(standin::Call("DvrLdwsEnable", 1, "%d", on));
}

// The warning state is what a test sets as the result of "DvrLdwsGetState".
int DvrLdwsGetState(void* engine, int* out)
{
    int state = static_cast<int>(standin::Call("DvrLdwsGetState", 0));
    if (out)
        *out = state;
    return 1;
}


int DvrLdwsNone(ZVDVR_LDWS_INFO* info)
{
    return 1;
}

int DvrLdwsWarningLeft(ZVDVR_LDWS_INFO* info)
{
    return static_cast<int>(standin::Call("DvrLdwsWarningLeft", 1));
}

int DvrLdwsWarningRight(ZVDVR_LDWS_INFO* info)
{
    return static_cast<int>(standin::Call("DvrLdwsWarningRight", 1));
}

int DvrLdwsCalibrationTimeout(void)
{
    return static_cast<int>(standin::Call("DvrLdwsCalibrationTimeout", 1));
}
