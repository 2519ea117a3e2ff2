// STAND-INS: Buttons of the stand-alone setting.
#include "dvr_button.h"

#include "standin.h"

// Stand-ins keep the final signatures but use few of the arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

int DVRInitButton(DVR_MSG_HANDLE queue)
{
    return static_cast<int>(standin::Call("DVRInitButton", 1));
}

void DVRDeInitButton()
{
    standin::Call("DVRDeInitButton", 0);
}

