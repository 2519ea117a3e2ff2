// Makers of the simulated board's device models (one file each).
#pragma once

#include "sim_device.h"

#include <memory>

std::shared_ptr<SimDevice> SimMakeGpioDevice();       // /dev/ZV_GPIO_Module
std::shared_ptr<SimDevice> SimMakeMcuDevice();        // /dev/i2c-0
std::shared_ptr<SimDevice> SimMakeRtcDevice();        // /dev/rtc0
std::shared_ptr<SimDevice> SimMakeAccelDevice();      // /dev/spidev0.0
std::shared_ptr<SimDevice> SimMakeLcdPanelDevice();   // /dev/spidev1.0
std::shared_ptr<SimDevice> SimMakeGpsPortDevice();    // /dev/ttyAMA1
std::shared_ptr<SimDevice> SimMakeInputDevice();      // /dev/input/event*
std::shared_ptr<SimDevice> SimMakeProcDevice();       // /proc/..., /etc/mtab
std::shared_ptr<SimDevice> SimMakeUvcDevice();        // UVC camera control
