// The simulated board's live state, shared by all processes of one board
// (the simulator, bbui, zvdvr, the outside programs) through one
// shared-memory file under the board root. Device models read and write it;
// the simulator's world model drives the inputs.
#pragma once

#include <cstdint>

// GPIO lines 0..206. Inputs driven by the simulator: 198 DC detect,
// 201 ACC, 29 TV-out (0 = cable present). LEDs 19, 20, 21, 40 (lit at 0);
// 108 LCD backlight.
int SimGpioLevel(int line);                 // -1 for a bad line
void SimGpioDriveInput(int line, int level);

// LCD panel on "/dev/spidev1.0": display on and not asleep.
bool SimLcdPanelOn();

// Board power: true while the board is switched on.
bool SimPowerOn();

// Injects a key record on "/dev/input/event0" (codes 3-6, 116, 183, 184,
// 206, 218, 227; value 1 press, 0 release).
void SimInjectKey(int code, int value);
// Injects a touch on "/dev/input/event1" at LCD pixel (x, y), converted to
// raw TSC2007 units through the panel's inverse calibration; pressed false
// sends the release.
void SimInjectTouch(int x, int y, bool pressed);
