// GPS receiver power (see gps.h).
#include "gps.h"

#include "gpio.h"

namespace {

int Power(int level)
{
    GpioRequest(GPS_POWER_LINE, "GPS_PWR");
    GpioSetOutput(GPS_POWER_LINE, level);
    GpioFree(GPS_POWER_LINE);
    return 1;
}

}  // namespace

int GpsInit()
{
    return Power(1);
}

int GpsExit()
{
    return Power(0);
}
