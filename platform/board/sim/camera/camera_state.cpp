// The shared camera world (camera_state.h).
#include "camera_state.h"

#include "board_root.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

// Every word is 0 in a new file, so the defaults are: plugged, no motion, day.
struct CameraShared {
    // These flags are stored as "unplugged" so that a fresh zeroed file means plugged. Both arrays
    // are indexed by SimCameraId.
    std::int32_t unplugged[2];
    std::int32_t motion;
    std::int32_t night;
    // A host file the simulator holds open as a camera's source: its pid
    // in the high half, the descriptor in the low half; 0 for none.
    std::int64_t hostSource[2];
};

// Maps the state file under the current board root and reuses the mapping until BoardRoot changes,
// then unmaps and remaps. It returns nullptr when the file cannot be opened, sized or mapped, and
// every caller treats that as its default.
CameraShared* Shared()
{
    static std::mutex mutex;
    static std::string mappedRoot;
    static CameraShared* mapped = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    std::string root = BoardRoot();
    if (mapped && root == mappedRoot)
        return mapped;
    if (mapped)
        ::munmap(mapped, sizeof(CameraShared));
    mapped = nullptr;
    std::string path = BoardPath("/var/run/sim/camera.state");
    std::error_code ignored;
    // Errors here are ignored, because a missing folder shows up as the open failure below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // O_CREAT without O_TRUNC keeps an existing file's values. ftruncate only zero-fills a new
    // file to the struct's size, which gives the defaults.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || ::ftruncate(fd, sizeof(CameraShared)) != 0) {
        std::fprintf(stderr, "sim camera: cannot open %s\n", path.c_str());
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    void* address = ::mmap(nullptr, sizeof(CameraShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (address == MAP_FAILED)
        return nullptr;
    mapped = static_cast<CameraShared*>(address);
    mappedRoot = root;
    return mapped;
}

// The member pointer selects one 32-bit word. It reads 0 (off, day) when nothing is mapped.
int Load(std::int32_t CameraShared::*field)
{
    CameraShared* s = Shared();
    // This acquire load pairs with the release store in Store and the setters below.
    return s ? __atomic_load_n(&(s->*field), __ATOMIC_ACQUIRE) : 0;
}

void Store(std::int32_t CameraShared::*field, int value)
{
    if (CameraShared* s = Shared())
        __atomic_store_n(&(s->*field), value, __ATOMIC_RELEASE);
}

}  // namespace

int SimCameraForDevice(const char* device)
{
    // Only "/dev/video" followed by one or more digits is accepted. "/dev/video" and
    // "/dev/video7a" both give -1.
    if (!device || std::strncmp(device, "/dev/video", 10) != 0 || !device[10])
        return -1;
    for (const char* c = device + 10; *c; ++c) {
        if (*c < '0' || *c > '9')
            return -1;
    }
    // "/dev/video7" is the front camera, while "/dev/video70" or "/dev/video0" is the rear one.
    return std::strcmp(device, "/dev/video7") == 0 ? SIM_CAMERA_FRONT : SIM_CAMERA_REAR;
}

const char* SimCameraSourcePath(int camera)
{
    return camera == SIM_CAMERA_FRONT ? "/var/run/sim/camera/front.i420" : "/var/run/sim/camera/rear.i420";
}

bool SimCameraPlugged(int camera)
{
    CameraShared* s = Shared();
    // Without a mapping a camera reads as unplugged, so board_camera_open fails with ENODEV.
    if (!s || camera < 0 || camera > 1)
        return false;
    return __atomic_load_n(&s->unplugged[camera], __ATOMIC_ACQUIRE) == 0;
}

void SimCameraSetPlugged(int camera, bool plugged)
{
    CameraShared* s = Shared();
    if (s && camera >= 0 && camera <= 1)
        __atomic_store_n(&s->unplugged[camera], plugged ? 0 : 1, __ATOMIC_RELEASE);
}

bool SimCameraMotion() { return Load(&CameraShared::motion) != 0; }
void SimCameraSetMotion(bool on) { Store(&CameraShared::motion, on ? 1 : 0); }
bool SimCameraNight() { return Load(&CameraShared::night) != 0; }
void SimCameraSetNight(bool night) { Store(&CameraShared::night, night ? 1 : 0); }

void SimCameraSetHostSource(int camera, int pid, int fd)
{
    CameraShared* s = Shared();
    if (s && camera >= 0 && camera <= 1) {
        // pid 1234 with fd 5 packs to (1234 << 32) | 5. The uint32 cast keeps the low half from
        // sign-extending, and a nonpositive pid or negative fd stores 0, which clears the source.
        std::int64_t packed = pid > 0 && fd >= 0 ? (std::int64_t(pid) << 32) | std::uint32_t(fd) : 0;
        __atomic_store_n(&s->hostSource[camera], packed, __ATOMIC_RELEASE);
    }
}

std::string SimCameraHostSource(int camera)
{
    CameraShared* s = Shared();
    if (!s || camera < 0 || camera > 1)
        return "";
    std::int64_t packed = __atomic_load_n(&s->hostSource[camera], __ATOMIC_ACQUIRE);
    if (!packed)
        return "";
    // The high half gives the pid and the uint32 cast gives the descriptor, so the example above
    // becomes "/proc/1234/fd/5".
    return "/proc/" + std::to_string(packed >> 32) + "/fd/" + std::to_string(std::uint32_t(packed));
}
