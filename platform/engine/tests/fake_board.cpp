// Weak fakes of board_camera.h and board_video_plane.h.
#include "fake_board.h"

#include "board_camera.h"
#include "board_video_plane.h"

#include <cstring>

namespace enginetest {

FakePlanes& Planes()
{
    static FakePlanes planes;
    return planes;
}

}  // namespace enginetest

using enginetest::Planes;

__attribute__((weak)) int board_camera_open(const char*, int, int, int)
{
    std::lock_guard<std::mutex> lock(Planes().mutex);
    ++Planes().cameraOpens;
    return -1;
}
__attribute__((weak)) int board_camera_fd(int) { return -1; }
__attribute__((weak)) int board_camera_read(int, BoardFrame*, int) { return -1; }
__attribute__((weak)) void board_camera_close(int) {}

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
    p.lastLuma.resize(std::size_t(width) * height);
    for (int r = 0; r < height; ++r)
        std::memcpy(p.lastLuma.data() + std::size_t(r) * width, y + std::size_t(r) * strideY, width);
    return 0;
}

__attribute__((weak)) void board_vplane_close(int plane)
{
    std::lock_guard<std::mutex> lock(Planes().mutex);
    if (plane >= 0 && plane < int(Planes().planes.size()))
        Planes().planes[plane].open = false;
}

// GLib allocates a block in its library constructor and never frees it, and
// frames inside GLib carry no frame pointers, so LeakSanitizer sees such
// stacks end in g_malloc. Read by LeakSanitizer in sanitizer builds only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n";
}

// GLib and GStreamer synchronise through futexes and atomics that
// ThreadSanitizer does not see, so it reports races inside them that are
// none. Reports whose stacks pass through these libraries are left out; the
// engine's own threads, queues and callbacks stay checked (engine_writer_test).
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgstreamer-1.0.so\n"
           "race:libgstbase-1.0.so\n"
           "race:libgstapp-1.0.so\n"
           "race:libgstvideo-1.0.so\n"
           "race:libgstaudio-1.0.so\n"
           "race:libgstcoreelements.so\n"
           "race:libgstx264.so\n"
           "race:libx264.so\n"
           "race:libgstlibav.so\n"
           "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libavformat.so\n"
           "race:libgstavi.so\n"
           "race:libgstvideoparsersbad.so\n"
           "race:libgstcodecparsers-1.0.so\n"
           "race:libgstaudiotestsrc.so\n"
           "race:libgstaudioconvert.so\n"
           "race:libgstaudioresample.so\n"
           "race:libgstvideoflip.so\n"
           "race:libgstvideoscale.so\n"
           "race:libgstplayback.so\n"
           "race:libgsttypefindfunctions.so\n"
           "race:libgstvideoconvertscale.so\n"
           "deadlock:libglib-2.0.so\n"
           "deadlock:libgobject-2.0.so\n"
           "deadlock:libgstreamer-1.0.so\n"
           "deadlock:libgstbase-1.0.so\n"
           "mutex:libglib-2.0.so\n"
           "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libgstreamer-1.0.so\n";
}

