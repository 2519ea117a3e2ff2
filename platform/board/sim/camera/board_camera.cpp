// Cameras of the simulated board (board_camera.h): frames are rendered in
// the reading process at the configured rate, paced by a timer descriptor
// that becomes readable when the next frame is due.
//
// Thread contract: the handle table is locked; one camera is read by one
// thread at a time (the engine's capture thread).
#include "board_camera.h"

#include "board_root.h"
#include "camera_state.h"
#include "scene.h"
#include "sim_state.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Camera {
    int which = 0;
    int width = 0;
    int height = 0;
    int timer = -1;
    std::uint64_t sequence = 0;
    SimScene scene;
    std::vector<std::uint8_t> frame;
    // A recorded source in place of the scene: raw I420 frames of this size.
    const std::uint8_t* recording = nullptr;
    std::size_t recordingBytes = 0;
    std::size_t recordingFrames = 0;
};

std::mutex g_mutex;
std::map<int, std::shared_ptr<Camera>> g_cameras;
int g_nextHandle = 0;

std::shared_ptr<Camera> Find(int handle)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = g_cameras.find(handle);
    return it == g_cameras.end() ? nullptr : it->second;
}

// Maps the camera's recorded source when the simulator gave one (a board
// file, or a host file the simulator holds open) and it holds whole frames
// of the requested size.
void MapRecording(Camera* camera)
{
    std::string path = BoardPath(SimCameraSourcePath(camera->which));
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never waits on a FIFO
    if (fd < 0) {
        // A host file the simulator holds open for this camera.
        path = SimCameraHostSource(camera->which);
        fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0)
        return;
    struct stat info {};
    std::size_t frameBytes = camera->frame.size();
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && std::size_t(info.st_size) % frameBytes == 0) {
        void* address = ::mmap(nullptr, info.st_size, PROT_READ, MAP_SHARED, fd, 0);
        if (address != MAP_FAILED) {
            camera->recording = static_cast<const std::uint8_t*>(address);
            camera->recordingBytes = info.st_size;
            camera->recordingFrames = info.st_size / frameBytes;
        }
    } else {
        std::fprintf(stderr, "sim camera: %s does not hold %dx%d I420 frames; showing the scene\n", path.c_str(),
            camera->width, camera->height);
    }
    ::close(fd);
}

std::int64_t NowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

int board_camera_open(const char* device, int width, int height, int fps)
{
    int which = SimCameraForDevice(device);
    if (which < 0 || width < 16 || height < 16 || width > 4096 || height > 4096 || (width | height) & 1
        || fps < 1 || fps > 120) {
        errno = EINVAL;
        return -1;
    }
    if (!SimCameraPlugged(which)) {
        errno = ENODEV;
        return -1;
    }
    auto camera = std::make_shared<Camera>();
    camera->which = which;
    camera->width = width;
    camera->height = height;
    camera->frame.resize(std::size_t(width) * height * 3 / 2);
    MapRecording(camera.get());
    camera->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (camera->timer < 0)
        return -1;
    long period = 1000000000L / fps;
    itimerspec timing {};
    timing.it_interval.tv_sec = period / 1000000000L;
    timing.it_interval.tv_nsec = period % 1000000000L;
    timing.it_value = timing.it_interval;
    if (timerfd_settime(camera->timer, 0, &timing, nullptr) != 0) {
        ::close(camera->timer);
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
    return camera ? camera->timer : -1;
}

int board_camera_read(int handle, BoardFrame* frame, int timeoutMs)
{
    auto camera = Find(handle);
    if (!camera || !frame || !SimCameraPlugged(camera->which))
        return -1;
    pollfd wait {camera->timer, POLLIN, 0};
    int ready = ::poll(&wait, 1, timeoutMs);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    std::uint64_t due = 0;
    if (ready == 0 || ::read(camera->timer, &due, sizeof due) != sizeof due)
        return 0;
    // A camera pulled while we waited delivers nothing more.
    if (!SimCameraPlugged(camera->which))
        return -1;
    camera->sequence += due;  // frames the reader was too slow for are lost
    SimSceneState scene;
    scene.camera = camera->which;
    scene.timeNs = NowNs();
    scene.sequence = camera->sequence;
    scene.driving = SimGpioLevel(201) == 1;
    scene.night = SimCameraNight();
    scene.motion = SimCameraMotion();
    if (camera->recording) {
        std::size_t index = camera->sequence % camera->recordingFrames;
        std::memcpy(camera->frame.data(), camera->recording + index * camera->frame.size(), camera->frame.size());
    } else {
        camera->scene.render(scene, camera->width, camera->height, camera->frame.data());
    }
    frame->width = camera->width;
    frame->height = camera->height;
    frame->captureTimeNs = scene.timeNs;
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
        g_cameras.erase(it);
    }
    ::close(camera->timer);
    if (camera->recording)
        ::munmap(const_cast<std::uint8_t*>(camera->recording), camera->recordingBytes);
}
