// Cameras of the board (board_camera.h) on the V4L2 capture interface:
// memory-mapped streaming of YUV 4:2:0 planar frames. A driver that offers
// only packed YUYV or NV12 is converted to I420 here, since the engine reads
// planar frames.
//
// Thread contract: the handle table is locked; one camera is read by one
// thread at a time (the engine's capture thread).
#include "board_camera.h"

#include "board.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// One memory-mapped capture buffer; MAP_FAILED marks a slot that was never mapped, so Release
// skips it.
struct Mapping {
    void* address = MAP_FAILED;
    std::size_t length = 0;
};

// State of one open camera. `frame` is the I420 copy handed out by board_camera_read, so its data
// stays valid only until the next read overwrites it or close drops it.
struct Camera {
    int fd = -1;
    int width = 0;
    int height = 0;
    std::uint32_t format = 0;
    std::vector<Mapping> buffers;
    std::vector<std::uint8_t> frame;
    std::uint64_t sequence = 0;
};

// Guards only the handle table; a Camera's own fields are not locked, in line with one reader per
// camera.
std::mutex g_mutex;
std::map<int, std::shared_ptr<Camera>> g_cameras;
int g_nextHandle = 0;

// Returns a shared_ptr, so a Camera erased by board_camera_close meanwhile stays allocated until
// the caller drops it.
std::shared_ptr<Camera> Find(int handle)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = g_cameras.find(handle);
    return it == g_cameras.end() ? nullptr : it->second;
}

// Retries a request interrupted by a signal, so callers see EINTR only from poll.
int Xioctl(int fd, unsigned long request, void* argument)
{
    int result;
    do {
        result = board_ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

// Streaming is stopped before the buffers are unmapped, and the descriptor is closed last. Release
// also serves a half-opened camera, since fd and each mapping are checked.
void Release(Camera* camera)
{
    if (camera->fd >= 0) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Xioctl(camera->fd, VIDIOC_STREAMOFF, &type);
    }
    for (Mapping& m : camera->buffers)
        if (m.address != MAP_FAILED)
            board_munmap(m.address, m.length);
    camera->buffers.clear();
    if (camera->fd >= 0)
        board_close(camera->fd);
    camera->fd = -1;
}

// Asks for planar 4:2:0 first, then the packed formats we can convert.
bool ChooseFormat(Camera* camera)
{
    // VIDIOC_S_FMT may adjust the format or size it was given. A choice is kept only when the
    // driver returns exactly the asked pixel format and size, so ToI420 can rely on width and
    // height.
    for (std::uint32_t pixel : {V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_YUYV}) {
        v4l2_format format {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = camera->width;
        format.fmt.pix.height = camera->height;
        format.fmt.pix.pixelformat = pixel;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        if (Xioctl(camera->fd, VIDIOC_S_FMT, &format) == 0 && format.fmt.pix.pixelformat == pixel
            && int(format.fmt.pix.width) == camera->width && int(format.fmt.pix.height) == camera->height) {
            camera->format = pixel;
            return true;
        }
    }
    // No format fit, and board_camera_open returns -1 with this errno.
    errno = EINVAL;
    return false;
}

bool StartStreaming(Camera* camera, int fps)
{
    v4l2_streamparm rate {};
    rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    rate.parm.capture.timeperframe.numerator = 1;
    rate.parm.capture.timeperframe.denominator = fps;
    Xioctl(camera->fd, VIDIOC_S_PARM, &rate);  // a fixed-rate sensor may refuse: not fatal

    v4l2_requestbuffers request {};
    // Four buffers are asked for; the driver may grant a different count, and fewer than two fails
    // the open.
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Xioctl(camera->fd, VIDIOC_REQBUFS, &request) < 0 || request.count < 2)
        return false;
    for (unsigned i = 0; i < request.count; ++i) {
        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Xioctl(camera->fd, VIDIOC_QUERYBUF, &buffer) < 0)
            return false;
        Mapping m;
        m.length = buffer.length;
        m.address = board_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, camera->fd, buffer.m.offset);
        // The mapping is stored before it is checked, so Release unmaps every buffer mapped so far
        // when a later step fails.
        camera->buffers.push_back(m);
        if (m.address == MAP_FAILED || Xioctl(camera->fd, VIDIOC_QBUF, &buffer) < 0)
            return false;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return Xioctl(camera->fd, VIDIOC_STREAMON, &type) == 0;
}

// Converts one captured buffer into the camera's I420 frame.
void ToI420(Camera* camera, const std::uint8_t* in, std::size_t bytes)
{
    const int w = camera->width, h = camera->height;
    const std::size_t luma = std::size_t(w) * h;
    std::uint8_t* y = camera->frame.data();
    std::uint8_t* u = y + luma;
    std::uint8_t* v = u + luma / 4;
    if (camera->format == V4L2_PIX_FMT_YUV420) {
        // Planar input is copied as is, capped at the frame's size.
        std::memcpy(y, in, std::min(bytes, camera->frame.size()));
    } else if (camera->format == V4L2_PIX_FMT_NV12 && bytes >= luma * 3 / 2) {
        std::memcpy(y, in, luma);
        // NV12 holds one plane of interleaved U,V pairs after Y. For 640 x 480, luma is 307200 and
        // there are 76800 pairs, starting at in[307200].
        for (std::size_t i = 0; i < luma / 4; ++i) {
            u[i] = in[luma + 2 * i];
            v[i] = in[luma + 2 * i + 1];
        }
    } else if (camera->format == V4L2_PIX_FMT_YUYV && bytes >= luma * 2) {
        // YUYV packs Y0 U Y1 V per two pixels. Chroma is taken from even rows only, to halve it
        // vertically for 4:2:0.
        for (int row = 0; row < h; ++row) {
            const std::uint8_t* src = in + std::size_t(row) * w * 2;
            for (int col = 0; col < w; ++col)
                y[std::size_t(row) * w + col] = src[2 * col];
            if (row % 2 == 0)
                for (int col = 0; col < w / 2; ++col) {
                    u[std::size_t(row / 2) * (w / 2) + col] = src[4 * col + 1];
                    v[std::size_t(row / 2) * (w / 2) + col] = src[4 * col + 3];
                }
        }
    }
}

}  // namespace

int board_camera_open(const char* device, int width, int height, int fps)
{
    // Even sizes are required because the U and V planes are a quarter of the luma plane; 640 x
    // 480 gives a frame of 460800 bytes.
    if (!device || width < 16 || height < 16 || width > 4096 || height > 4096 || (width | height) & 1 || fps < 1
        || fps > 120) {
        errno = EINVAL;
        return -1;
    }
    auto camera = std::make_shared<Camera>();
    camera->width = width;
    camera->height = height;
    camera->frame.resize(std::size_t(width) * height * 3 / 2);
    // O_NONBLOCK lets VIDIOC_DQBUF return EAGAIN instead of blocking after poll.
    camera->fd = board_open(device, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (camera->fd < 0)
        return -1;
    if (!ChooseFormat(camera.get()) || !StartStreaming(camera.get(), fps)) {
        int saved = errno;
        Release(camera.get());
        errno = saved;
        return -1;
    }
    std::lock_guard<std::mutex> guard(g_mutex);
    int handle = g_nextHandle++;
    g_cameras[handle] = camera;
    return handle;
}

int board_camera_fd(int handle)
{
    auto camera = Find(handle);
    return camera ? camera->fd : -1;
}

int board_camera_read(int handle, BoardFrame* frame, int timeoutMs)
{
    auto camera = Find(handle);
    if (!camera || !frame)
        return -1;
    pollfd wait {camera->fd, POLLIN, 0};
    int ready = board_poll(&wait, 1, timeoutMs);
    // A poll interrupted by a signal counts as a time-out (0), not a lost camera.
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    if (ready == 0)
        return 0;
    if (wait.revents & (POLLERR | POLLHUP))
        return -1;  // the camera was unplugged
    v4l2_buffer buffer {};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Xioctl(camera->fd, VIDIOC_DQBUF, &buffer) < 0)
        return errno == EAGAIN ? 0 : -1;
    if (buffer.index < camera->buffers.size())
        ToI420(camera.get(), static_cast<const std::uint8_t*>(camera->buffers[buffer.index].address),
            buffer.bytesused);
    // The buffer goes back to the driver only after its contents were copied into the camera's
    // frame.
    Xioctl(camera->fd, VIDIOC_QBUF, &buffer);
    // The driver's sequence counts frames it made, including dropped ones.
    camera->sequence = buffer.sequence;
    frame->width = camera->width;
    frame->height = camera->height;
    // A timestamp of 2 s 500 us gives 2000500000 ns.
    frame->captureTimeNs = std::int64_t(buffer.timestamp.tv_sec) * 1000000000 + buffer.timestamp.tv_usec * 1000;
    frame->sequence = camera->sequence;
    frame->data = camera->frame.data();
    frame->size = camera->frame.size();
    return 1;
}

void board_camera_close(int handle)
{
    std::shared_ptr<Camera> camera;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        auto it = g_cameras.find(handle);
        if (it == g_cameras.end())
            return;
        camera = it->second;
        // The entry is erased under the lock, but the device is released outside it, so other
        // handles are not held up by the streaming shutdown.
        g_cameras.erase(it);
    }
    Release(camera.get());
}
