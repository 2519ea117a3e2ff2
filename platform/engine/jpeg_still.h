// JPEG stills of one camera frame (libavcodec's baseline JPEG encoder).
#pragma once

#include <cstdint>
#include <vector>

namespace zvdvr {

// Encodes an I420 frame (no padding) as JPEG; empty on failure.
std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* i420, int width, int height, int quality);

}  // namespace zvdvr
