// STAND-INS: Status LEDs.
#include "dvr_led.h"

#include "standin.h"

// Stand-ins keep the final signatures but use few of the arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

int DVRInitLED()
{
    return static_cast<int>(standin::Call("DVRInitLED", 1));
}

void DVRDeInitLED()
{
    standin::Call("DVRDeInitLED", 0);
}

int DVRModeLED(int pattern)
{
    return static_cast<int>(standin::Call("DVRModeLED", 1, "%d", pattern));
}

