// A recording stand-in for bbui's device services: every call the screens
// make is written to one log as "Name(args)", and the LCD, backlight and
// touch-lock states follow the calls.
#pragma once

#include <string>
#include <vector>

namespace fake {

struct Devices {
    std::vector<std::string> calls;
    bool lcdAsleep = false;
    bool backlight = true;
    bool touchLocked = false;
    int hibernation = -1;
    int calibrationResult = 0;
    int setCalibrationResult = 1;
    // The maintenance work: results and the package the search finds.
    int formatResult = 1;
    int upgradeResult = 1;
    std::string upgradePackage;
};

Devices& State();
// While held, the format and upgrade work waits (on its worker thread)
// until released.
void HoldWork(bool hold);
void Reset();
// The calls so far, joined by spaces, and forgotten.
std::string Take();

}  // namespace fake
