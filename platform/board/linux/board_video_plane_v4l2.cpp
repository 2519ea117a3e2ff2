// Video planes of the board's outputs (board_video_plane.h) on the V4L2
// video-output interface: each layer of each output is an output device
// node ("/dev/video16" + layer for the LCD, "/dev/video20" + layer for the
// TV) that takes I420 pictures by write() and places them in its window by
// the compose rectangle. The node of a layer fixes the layer, so moving a
// plane to another layer opens that layer's node.
//
// Thread contract: the handle table is locked; a plane is driven by one
// thread at a time (the engine's preview or the player's sink).
#include "board_video_plane.h"

#include "board.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr int kLayers = 4;

struct Plane {
    int output = 0;
    int layer = 0;
    int fd = -1;
    int width = 0;   // size of the pictures the node was set up for
    int height = 0;
    bool streaming = false;
    v4l2_rect window {};
    bool on = false;
    std::vector<std::uint8_t> packed;
};

std::mutex g_mutex;
std::map<int, Plane> g_planes;
int g_nextHandle = 0;

int OpenNode(int output, int layer)
{
    char path[32];
    std::snprintf(path, sizeof path, "/dev/video%d", (output == BOARD_OUTPUT_TV ? 20 : 16) + layer);
    return board_open(path, O_RDWR | O_CLOEXEC);
}

int ApplyWindow(Plane& plane)
{
    v4l2_selection selection {};
    selection.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    selection.target = V4L2_SEL_TGT_COMPOSE;
    selection.r = plane.window;
    if (board_ioctl(plane.fd, VIDIOC_S_SELECTION, &selection) < 0)
        return -1;
    int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    bool show = plane.on && plane.width > 0;
    if (show != plane.streaming) {
        if (board_ioctl(plane.fd, show ? VIDIOC_STREAMON : VIDIOC_STREAMOFF, &type) < 0)
            return -1;
        plane.streaming = show;
    }
    return 0;
}

int SetPictureSize(Plane& plane, int width, int height)
{
    if (plane.streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        board_ioctl(plane.fd, VIDIOC_STREAMOFF, &type);
        plane.streaming = false;
    }
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (board_ioctl(plane.fd, VIDIOC_S_FMT, &format) < 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUV420)
        return -1;
    plane.width = width;
    plane.height = height;
    return ApplyWindow(plane);
}

Plane* Find(int handle)
{
    auto it = g_planes.find(handle);
    return it == g_planes.end() ? nullptr : &it->second;
}

}  // namespace

int board_vplane_open(int output, int layer)
{
    if (output < BOARD_OUTPUT_LCD || output > BOARD_OUTPUT_TV || layer < 0 || layer >= kLayers)
        return -1;
    Plane plane;
    plane.output = output;
    plane.layer = layer;
    plane.fd = OpenNode(output, layer);
    if (plane.fd < 0)
        return -1;
    std::lock_guard<std::mutex> guard(g_mutex);
    int handle = g_nextHandle++;
    g_planes[handle] = std::move(plane);
    return handle;
}

int board_vplane_set_window(int handle, int x, int y, int width, int height, bool on)
{
    const int limit = 4096;
    if (width < 0 || height < 0 || width > limit || height > limit || x < -limit || x > limit || y < -limit
        || y > limit)
        return -1;
    std::lock_guard<std::mutex> guard(g_mutex);
    Plane* plane = Find(handle);
    if (!plane)
        return -1;
    plane->window = v4l2_rect {x, y, std::uint32_t(width), std::uint32_t(height)};
    plane->on = on;
    return ApplyWindow(*plane);
}

int board_vplane_set_layer(int handle, int layer)
{
    if (layer < 0 || layer >= kLayers)
        return -1;
    std::lock_guard<std::mutex> guard(g_mutex);
    Plane* plane = Find(handle);
    if (!plane)
        return -1;
    if (plane->layer == layer)
        return 0;
    int fd = OpenNode(plane->output, layer);
    if (fd < 0)
        return -1;
    board_close(plane->fd);
    plane->fd = fd;
    plane->layer = layer;
    plane->streaming = false;
    int width = plane->width, height = plane->height;
    plane->width = plane->height = 0;
    return width > 0 ? SetPictureSize(*plane, width, height) : ApplyWindow(*plane);
}

int board_vplane_put_i420(int handle, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
    int width, int height, int strideY, int strideUV)
{
    if (!y || !u || !v || width < 2 || height < 2 || width > 4096 || height > 4096 || strideY < width
        || strideUV < width / 2)
        return -1;
    std::lock_guard<std::mutex> guard(g_mutex);
    Plane* plane = Find(handle);
    if (!plane)
        return -1;
    width &= ~1;
    height &= ~1;
    if ((width != plane->width || height != plane->height) && SetPictureSize(*plane, width, height) < 0)
        return -1;
    // The node takes tightly packed planes.
    const std::size_t luma = std::size_t(width) * height;
    plane->packed.resize(luma * 3 / 2);
    std::uint8_t* out = plane->packed.data();
    for (int row = 0; row < height; ++row)
        std::memcpy(out + std::size_t(row) * width, y + std::size_t(row) * strideY, width);
    for (int row = 0; row < height / 2; ++row) {
        std::memcpy(out + luma + std::size_t(row) * (width / 2), u + std::size_t(row) * strideUV, width / 2);
        std::memcpy(out + luma * 5 / 4 + std::size_t(row) * (width / 2), v + std::size_t(row) * strideUV, width / 2);
    }
    ssize_t written = board_write(plane->fd, out, plane->packed.size());
    return written == ssize_t(plane->packed.size()) ? 0 : -1;
}

void board_vplane_close(int handle)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Plane* plane = Find(handle);
    if (!plane)
        return;
    if (plane->streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        board_ioctl(plane->fd, VIDIOC_STREAMOFF, &type);
    }
    board_close(plane->fd);
    g_planes.erase(handle);
}
