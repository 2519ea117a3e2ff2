// The board's input event record as its 32-bit kernel writes it to
// "/dev/input/event0" and "/dev/input/event1".
#pragma once

#include <cstdint>

struct InputRecord {
    std::int32_t seconds;
    std::int32_t microseconds;
    std::uint16_t type;
    std::uint16_t code;
    std::int32_t value;
};
static_assert(sizeof(InputRecord) == 16, "the board's input event record is 16 bytes");

enum : std::uint16_t {
    INPUT_EV_SYN = 0,
    INPUT_EV_KEY = 1,
    INPUT_EV_ABS = 3,
    INPUT_ABS_X = 0,
    INPUT_ABS_Y = 1,
    INPUT_ABS_PRESSURE = 24,
    INPUT_BTN_TOUCH = 330,
    INPUT_KEY_FRONT_CAMERA_GONE = 183,
    INPUT_KEY_REAR_CAMERA_GONE = 206,
    INPUT_KEY_TV_OUT = 227,
};
