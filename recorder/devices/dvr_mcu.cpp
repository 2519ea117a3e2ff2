// STAND-INS: MCU link: watchdog, power-down, reset.
#include "dvr_mcu.h"

#include "standin.h"

// Stand-ins keep the final signatures but use few of the arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

int McuInit()
{
    return static_cast<int>(standin::Call("McuInit", 1));
}

void McuExit()
{
    standin::Call("McuExit", 0);
}

int McuWdtReset(int seconds)
{
    return static_cast<int>(standin::Call("McuWdtReset", 1, "%d", seconds));
}

int McuCpuReset()
{
    return static_cast<int>(standin::Call("McuCpuReset", 1));
}

int McuPowerDown(int code)
{
    return static_cast<int>(standin::Call("McuPowerDown", 1, "%d", code));
}

