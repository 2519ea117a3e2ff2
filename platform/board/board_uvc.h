// Requests of the UVC driver's extension-unit interface, used on a USB
// camera's video device ("/dev/video1") through board_ioctl: add control
// information, add a control mapping, get and set a control.
#pragma once

#include <sys/ioctl.h>

#include <cstdint>

// Registers control `selector` of the extension unit `entity` (GUID).
struct BoardUvcControlInfo {
    std::uint8_t entity[16];
    std::uint8_t index;
    std::uint8_t selector;
    std::uint16_t size;
    std::uint32_t flags;  // BOARD_UVC_CONTROL_* bits
};

// Maps a control to a V4L2 control id.
struct BoardUvcControlMapping {
    std::uint32_t id;
    std::uint8_t name[32];
    std::uint8_t entity[16];
    std::uint8_t selector;
    std::uint8_t size;    // bits
    std::uint8_t offset;  // bits
    std::uint32_t v4l2Type;  // 1 integer
    std::uint32_t dataType;  // 2 unsigned
};

// One get or set of control `selector` of unit `unit`.
struct BoardUvcControl {
    std::uint8_t unit;
    std::uint8_t selector;
    std::uint16_t size;
    std::uint8_t* data;
};

enum : std::uint32_t {
    BOARD_UVC_CONTROL_SET_CUR = 1u << 0,
    BOARD_UVC_CONTROL_GET_CUR = 1u << 1,
    BOARD_UVC_CONTROL_GET_MIN = 1u << 2,
    BOARD_UVC_CONTROL_GET_MAX = 1u << 3,
    BOARD_UVC_CONTROL_GET_RES = 1u << 4,
    BOARD_UVC_CONTROL_GET_DEF = 1u << 5,
};

constexpr unsigned long BOARD_UVCIOC_CTRL_ADD = _IOW('U', 1, BoardUvcControlInfo);
constexpr unsigned long BOARD_UVCIOC_CTRL_MAP = _IOWR('U', 2, BoardUvcControlMapping);
constexpr unsigned long BOARD_UVCIOC_CTRL_GET = _IOWR('U', 3, BoardUvcControl);
constexpr unsigned long BOARD_UVCIOC_CTRL_SET = _IOW('U', 4, BoardUvcControl);
