// STAND-INS: Event and motion messenger of the parking period.
#include "dvr_enm.h"

#include "standin.h"

// Stand-ins keep the final signatures but use few of the arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

int EnmInit()
{
    return static_cast<int>(standin::Call("EnmInit", 1));
}

void EnmClear()
{
    standin::Call("EnmClear", 0);
}

void EnmExit()
{
    standin::Call("EnmExit", 0);
}


void EnmAddEvt(const char* path)
{
    standin::Call("EnmAddEvt", 0, "%s", path ? path : "(null)");
}

void EnmAddMot(const char* path)
{
    standin::Call("EnmAddMot", 0, "%s", path ? path : "(null)");
}

void EnmDelEvt(const char* path)
{
    standin::Call("EnmDelEvt", 0, "%s", path ? path : "(null)");
}

void EnmDelMot(const char* path)
{
    standin::Call("EnmDelMot", 0, "%s", path ? path : "(null)");
}
