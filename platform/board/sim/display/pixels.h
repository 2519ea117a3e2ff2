// Pixel conversions of the simulated display: RGB565 and I420 to 0xRRGGBB.
#pragma once

#include <cstdint>

inline std::uint32_t SimRgb565ToRgb(std::uint16_t p)
{
    std::uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return (r << 16) | (g << 8) | b;
}

inline std::uint8_t SimClampByte(int v)
{
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// BT.601, video range (Y 16..235), fixed point with 8 fraction bits.
inline std::uint32_t SimYuvToRgb(int y, int u, int v)
{
    int c = (y - 16) * 298;
    int d = u - 128, e = v - 128;
    int r = (c + 409 * e + 128) >> 8;
    int g = (c - 100 * d - 208 * e + 128) >> 8;
    int b = (c + 516 * d + 128) >> 8;
    return (std::uint32_t(SimClampByte(r)) << 16) | (std::uint32_t(SimClampByte(g)) << 8) | SimClampByte(b);
}

// Scales an I420 picture by nearest neighbour into a packed I420 buffer of
// dstWidth x dstHeight (both even).
void SimScaleI420(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
    int width, int height, int strideY, int strideUV,
    std::uint8_t* dst, int dstWidth, int dstHeight);
