// Requests of the board's frame-buffer driver ("/dev/fb0" LCD, "/dev/fb1"
// TV, "/dev/fb2") and of the scaler "/dev/zv_pp", with their argument
// records. Each request takes a pointer to its argument; the single-int
// requests also accept the value itself in place of the pointer, as some
// callers pass it that way.
#pragma once

#include <cstdint>

// Standard Linux requests: struct fb_var_screeninfo / fb_fix_screeninfo.
constexpr unsigned long ZVFB_GET_VSCREENINFO = 0x4600;
constexpr unsigned long ZVFB_GET_FSCREENINFO = 0x4602;

// int32: 0 off, 1 on, 3 enable (re-enable an output that is on).
constexpr unsigned long ZVFB_SET_DISPLAY_DEV = 0x40044620;
constexpr int ZVFB_DISPLAY_OFF = 0;
constexpr int ZVFB_DISPLAY_ON = 1;
constexpr int ZVFB_DISPLAY_ENABLE = 3;

// int32: 91 NTSC (720 x 480), 92 PAL (720 x 576); "/dev/fb1" only.
constexpr unsigned long ZVFB_SET_TV_MODE = 0x400446A0;
constexpr int ZVFB_TV_NTSC = 91;
constexpr int ZVFB_TV_PAL = 92;

// Three int32: plane (3, the graphics plane), format (0 = RGB565), key
// colour. Graphics pixels equal to the key are transparent; a colour above
// 0xFFFF switches the key off.
struct ZvFbChromaKey {
    std::int32_t plane = 3;
    std::int32_t format = 0;
    std::int32_t colour = 0xF4F9;
};
constexpr unsigned long ZVFB_SET_CHROMAKEY = 0x400C4614;
constexpr std::uint32_t ZVFB_KEY_COLOUR = 0xF4F9;

// Five int32: the planes from the top down. Plane 3 is the graphics plane;
// planes 4, 1, 2, 0 are the video layers 3, 2, 1, 0. The default order
// 3, 4, 1, 2, 0 puts the graphics plane above every video layer.
struct ZvFbPlaneOrder {
    std::int32_t planes[5] = {3, 4, 1, 2, 0};
};
constexpr unsigned long ZVFB_SET_PLANE_ORDER = 0x40144610;
constexpr int ZVFB_GRAPHICS_PLANE = 3;

// int32 0..255: global alpha of the graphics plane over the video planes.
constexpr unsigned long ZVFB_SET_GLOBAL_ALPHA = 0x40044618;

// int32: 0 holds the output's picture while video windows are moved,
// 1 shows the new state again. A hold left for more than a second is
// released by itself, so a player that died mid-change cannot freeze it.
constexpr unsigned long ZVFB_DISPLAY_UPDATE = 0x40044621;

// "/dev/zv_pp": scales a YUV 4:2:0 planar frame between two buffers.
// Addresses are the scaler's 32-bit bus addresses (board_pp.h).
#pragma pack(push, 1)
struct ZvPpScaleRecord {
    std::uint32_t srcFormat = 7;  // 7 = YUV 4:2:0 planar
    std::uint16_t srcX = 0, srcY = 0;
    std::uint16_t srcWidth = 0, srcHeight = 0;
    std::uint16_t srcCropWidth = 0, srcCropHeight = 0;
    std::uint32_t srcAddrY = 0;
    std::uint32_t srcZero[2] = {0, 0};
    std::uint32_t srcOne = 1;
    std::uint32_t dstFormat = 7;
    std::uint16_t dstX = 0, dstY = 0;
    std::uint16_t dstWidth = 0, dstHeight = 0;
    std::uint16_t dstCropWidth = 0, dstCropHeight = 0;
    std::uint32_t dstAddrY = 0, dstAddrU = 0, dstAddrV = 0;
    std::uint32_t dstOne = 1;
};
#pragma pack(pop)
static_assert(sizeof(ZvPpScaleRecord) == 64, "the scaler's record is 64 bytes");
constexpr unsigned long ZV_PP_IOC_SCALE = 0x40405000;
constexpr int ZV_PP_FORMAT_YUV420 = 7;
