// Weak fakes of board_camera.h and board_video_plane.h.
#include "fake_board.h"

#include "board_camera.h"
#include "board_video_plane.h"

#include <cstring>

namespace enginetest {

// Planes() returns one function-local static, so every fake below and the tests that inspect it
// share a single record; it is built on first use, and each fake holds its mutex while touching
// it.
FakePlanes& Planes()
{
    static FakePlanes planes;
    return planes;
}

}  // namespace enginetest

using enginetest::Planes;

// The fake camera counts open attempts under the mutex and returns -1, so every open fails; the
// other camera calls return -1 or do nothing.
__attribute__((weak)) int board_camera_open(const char*, int, int, int)
{
    std::lock_guard<std::mutex> lock(Planes().mutex);
    ++Planes().cameraOpens;
    return -1;
}
__attribute__((weak)) int board_camera_fd(int) { return -1; }
__attribute__((weak)) int board_camera_read(int, BoardFrame*, int) { return -1; }
__attribute__((weak)) void board_camera_close(int) {}

// Each open appends a record and returns its index: the first open gives 0, the next 1, and so on.
// Closing only clears `open`, so an index stays valid afterwards.
__attribute__((weak)) int board_vplane_open(int output, int layer)
{
    std::lock_guard<std::mutex> lock(Planes().mutex);
    enginetest::FakePlane p;
    p.output = output;
    p.layer = layer;
    p.open = true;
    Planes().planes.push_back(p);
    return int(Planes().planes.size()) - 1;
}

__attribute__((weak)) int board_vplane_set_window(int plane, int x, int y, int width, int height, bool on)
{
    std::lock_guard<std::mutex> lock(Planes().mutex);
    // A negative or past-the-end plane index returns -1 and changes nothing.
    if (plane < 0 || plane >= int(Planes().planes.size()))
        return -1;
    auto& p = Planes().planes[plane];
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    p.on = on;
    return 0;
}

__attribute__((weak)) int board_vplane_set_layer(int plane, int layer)
{
    std::lock_guard<std::mutex> lock(Planes().mutex);
    if (plane < 0 || plane >= int(Planes().planes.size()))
        return -1;
    Planes().planes[plane].layer = layer;
    return 0;
}

__attribute__((weak)) int board_vplane_put_i420(int plane, const std::uint8_t* y, const std::uint8_t*,
    const std::uint8_t*, int width, int height, int strideY, int)
{
    std::lock_guard<std::mutex> lock(Planes().mutex);
    if (plane < 0 || plane >= int(Planes().planes.size()))
        return -1;
    auto& p = Planes().planes[plane];
    ++p.pictures;
    p.pictureWidth = width;
    p.pictureHeight = height;
    // Only the luma plane is kept, packed without its stride. With width 4, height 2 and strideY
    // 8, rows are read at y+0 and y+8 and land in lastLuma[0..3] and [4..7]. The chroma pointers
    // and their stride are ignored.
    p.lastLuma.resize(std::size_t(width) * height);
    for (int r = 0; r < height; ++r)
        std::memcpy(p.lastLuma.data() + std::size_t(r) * width, y + std::size_t(r) * strideY, width);
    return 0;
}

__attribute__((weak)) void board_vplane_close(int plane)
{
    std::lock_guard<std::mutex> lock(Planes().mutex);
    // An unknown plane index is ignored.
    if (plane >= 0 && plane < int(Planes().planes.size()))
        Planes().planes[plane].open = false;
}

