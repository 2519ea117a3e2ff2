// Maps the shared display state and picture files of the current board root.
#include "display_shared.h"

#include "board_root.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <new>

namespace {

constexpr std::uint32_t kMagic = 0x5A564450;  // "ZVDP"

constexpr int kFbWidth[kSimFbCount] = {480, 720, 1280};
constexpr int kFbMaxHeight[kSimFbCount] = {320, 576, 720};

struct Mapping {
    void* address = nullptr;
    std::size_t size = 0;
};

struct Mappings {
    std::mutex mutex;
    std::string root;
    Mapping state;
    Mapping pictures;
    Mapping planes[kSimFbCount];
};

Mappings& TheMappings()
{
    static Mappings mappings;
    return mappings;
}

std::string SimDir()
{
    return BoardPath("/var/run/sim");
}

// Opens (creating) a file of at least `size` bytes and maps it shared.
// `init` runs once, under an exclusive file lock, on a file that was not
// initialised yet (its first word is not kMagic).
template <typename Init>
Mapping MapFile(const std::string& path, std::size_t size, Init init)
{
    Mapping result;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "sim display: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return result;
    }
    ::flock(fd, LOCK_EX);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) < size && ::ftruncate(fd, size) != 0) {
        std::fprintf(stderr, "sim display: cannot size %s: %s\n", path.c_str(), std::strerror(errno));
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return result;
    }
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        std::fprintf(stderr, "sim display: cannot map %s: %s\n", path.c_str(), std::strerror(errno));
    } else {
        init(address);
        result.address = address;
        result.size = size;
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return result;
}

void InitState(void* address)
{
    auto* words = static_cast<std::uint32_t*>(address);
    if (words[0] == kMagic)
        return;
    auto* state = new (address) SimDisplayShared();
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&state->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    // The LCD is lit from power-on; the TV output waits to be switched on.
    state->fb[0].on = 1;
    state->fb[0].enabled = 1;
    __atomic_store_n(&state->magic, kMagic, __ATOMIC_RELEASE);
}

void Unmap(Mapping& mapping)
{
    if (mapping.address)
        ::munmap(mapping.address, mapping.size);
    mapping = Mapping();
}

// Drops the mappings when the board root changed; caller holds the mutex.
void CheckRoot(Mappings& mappings)
{
    std::string root = BoardRoot();
    if (root == mappings.root)
        return;
    Unmap(mappings.state);
    Unmap(mappings.pictures);
    for (Mapping& plane : mappings.planes)
        Unmap(plane);
    mappings.root = root;
}

}  // namespace

SimDisplayShared* SimDisplayState()
{
    Mappings& mappings = TheMappings();
    std::lock_guard<std::mutex> guard(mappings.mutex);
    CheckRoot(mappings);
    if (!mappings.state.address)
        mappings.state = MapFile(SimDir() + "/display.state", sizeof(SimDisplayShared), InitState);
    return static_cast<SimDisplayShared*>(mappings.state.address);
}

std::uint8_t* SimPlanePicture(int slot)
{
    if (slot < 0 || slot >= kSimPlaneSlots)
        return nullptr;
    Mappings& mappings = TheMappings();
    std::lock_guard<std::mutex> guard(mappings.mutex);
    CheckRoot(mappings);
    if (!mappings.pictures.address)
        mappings.pictures = MapFile(SimDir() + "/vplanes.i420", kSimPlaneSlots * kSimPictureBytes, [](void*) {});
    auto* base = static_cast<std::uint8_t*>(mappings.pictures.address);
    return base ? base + slot * kSimPictureBytes : nullptr;
}

std::string SimGraphicsPlanePath(int fb)
{
    return SimDir() + "/fb" + std::to_string(fb) + ".rgb565";
}

std::uint16_t* SimGraphicsPlane(int fb)
{
    if (fb < 0 || fb >= kSimFbCount)
        return nullptr;
    Mappings& mappings = TheMappings();
    std::lock_guard<std::mutex> guard(mappings.mutex);
    CheckRoot(mappings);
    Mapping& plane = mappings.planes[fb];
    if (!plane.address)
        plane = MapFile(SimGraphicsPlanePath(fb), std::size_t(kFbWidth[fb]) * kFbMaxHeight[fb] * 2, [](void*) {});
    return static_cast<std::uint16_t*>(plane.address);
}

void SimFbGeometry(const SimFbState& state, int fb, int* width, int* height)
{
    if (fb < 0 || fb >= kSimFbCount) {
        *width = *height = 0;
        return;
    }
    *width = kFbWidth[fb];
    *height = kFbMaxHeight[fb];
    if (fb == 1 && state.tvMode != 92)
        *height = 480;
}

void SimDisplayForget()
{
    Mappings& mappings = TheMappings();
    std::lock_guard<std::mutex> guard(mappings.mutex);
    mappings.root = "\x01";  // matches no root: the next use maps again
    CheckRoot(mappings);
    mappings.root.clear();
}

SimDisplayLock::SimDisplayLock(SimDisplayShared* state)
    : m_state(state)
{
    if (!m_state)
        return;
    // A process that died holding the lock leaves the state as it wrote it;
    // every field stays valid on its own, so the state is simply taken over.
    if (pthread_mutex_lock(&m_state->mutex) == EOWNERDEAD)
        pthread_mutex_consistent(&m_state->mutex);
}

SimDisplayLock::~SimDisplayLock()
{
    if (m_state)
        pthread_mutex_unlock(&m_state->mutex);
}

std::int64_t SimMonotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}
