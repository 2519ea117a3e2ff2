// The simulated board's own device models (GPIO, MCU, RTC, SPI devices,
// GPS port, input devices, /proc files, mount table, UVC camera).
#pragma once

#include "sim_device.h"

#include <functional>
#include <memory>
#include <string>

using SimAddDevice = std::function<void(const std::string& path, std::shared_ptr<SimDevice> model)>;
void SimRegisterBuiltinDevices(const SimAddDevice& add);
