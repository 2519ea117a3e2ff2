// Pixel converters between planar YUV 4:2:0 ("IYUV": Y plane, U plane, V
// plane, chroma halved in both directions) and packed RGB, with the JPEG
// full-range colour equations in 16-bit fixed point.
//
// YUV sources: Y stride = width rounded up to 16, chroma stride half of it.
// RGB outputs are packed, width pixels per row. YUV outputs of the RGB
// converters use the same padded strides and repeat the last value of each
// row into the padding. Sizes are meant to be even (2 x 2 blocks); an odd
// last row or column shares the chroma of the block before it.
//
// Thread contract: the tables are built once per process (the build calls
// are safe from any thread); the converters only read them and may run in
// any number of threads at once.
#pragma once

#include <cstdint>

extern "C" {

void ConvBuildYUVtoRGBTable(void);
void ConvBuildRGBtoYUVTable(void);

void ConvIYUVtoIYUV(std::uint8_t* dst, int width, int height, int dstStride, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int srcStride);
void ConvIYUVtoYV12(std::uint8_t* dst, int width, int height, int dstStride, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int srcStride);

void ConvIYUVtoRGB565(std::uint8_t* dst, int width, int height, int unused1, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int unused2);
void ConvIYUVtoRGB666(std::uint8_t* dst, int width, int height, int unused1, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int unused2);
void ConvIYUVtoRGB888(std::uint8_t* dst, int width, int height, int unused1, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int unused2);
void ConvIYUVtoRGB444(std::uint8_t* dst, int width, int height, int unused1, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int unused2);
// No caller needs these; they leave the destination as it is.
void ConvIYUVtoRGB555(std::uint8_t* dst, int width, int height, int unused1, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int unused2);
void ConvIYUVtoRGB32(std::uint8_t* dst, int width, int height, int unused1, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int unused2);

void ConvRGB565toIYUV(std::uint8_t* y, std::uint8_t* u, std::uint8_t* v, int width, int height,
    const std::uint8_t* src);
void ConvRGB888toIYUV(std::uint8_t* y, std::uint8_t* u, std::uint8_t* v, int width, int height,
    const std::uint8_t* src);
void ConvRGB32toIYUV(std::uint8_t* y, std::uint8_t* u, std::uint8_t* v, int width, int height,
    const std::uint8_t* src);

}  // extern "C"

// The plain (one pixel at a time) YUV -> RGB565 path, kept for comparison
// with the vectorised one in tests and benchmarks.
void ConvIYUVtoRGB565Plain(std::uint8_t* dst, int width, int height, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v);
// How many times the tables have been built (once per process).
int ConvTableBuilds();
