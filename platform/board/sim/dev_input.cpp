// "/dev/input/event0" (keys, camera notices) and "/dev/input/event1"
// (TSC2007 touch): named pipes under the board root carrying 16-byte input
// event records as the board's 32-bit kernel writes them. The simulator
// injects records; a record injected while no program reads the device is
// dropped, as the kernel drops events nobody listens to.
#include "dev_models.h"
#include "board.h"
#include "board_root.h"
#include "sim_state.h"
#include "sim_state_block.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <thread>

namespace {

struct InputRecord {
    std::int32_t seconds;
    std::int32_t microseconds;
    std::uint16_t type;
    std::uint16_t code;
    std::int32_t value;
};
static_assert(sizeof(InputRecord) == 16, "the board's input event record is 16 bytes");

constexpr std::uint16_t kEvSyn = 0, kEvKey = 1, kEvAbs = 3;
constexpr std::uint16_t kAbsX = 0, kAbsY = 1, kAbsPressure = 24, kBtnTouch = 330;

bool EnsureFifo(const std::string& hostPath)
{
    struct stat info {};
    if (stat(hostPath.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
        return true;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path(), ignored);
    unlink(hostPath.c_str());
    return mkfifo(hostPath.c_str(), 0666) == 0 || errno == EEXIST;
}

InputRecord Record(std::uint16_t type, std::uint16_t code, std::int32_t value)
{
    struct timeval now {};
    board_gettimeofday(&now);
    return {static_cast<std::int32_t>(now.tv_sec), static_cast<std::int32_t>(now.tv_usec), type, code, value};
}

// Writes records in one write, so a reader sees them together.
void Inject(const char* device, const InputRecord* records, size_t count)
{
    std::string path = BoardPath(device);
    if (!EnsureFifo(path))
        return;
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;  // nobody reads the device
    ssize_t ignored = ::write(fd, records, count * sizeof(InputRecord));
    (void)ignored;
    ::close(fd);
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class InputDevice : public SimDevice {
public:
    int open(const std::string& path, int flags) override
    {
        std::string host = BoardPath(path);
        if (!EnsureFifo(host)) {
            errno = ENODEV;
            return -1;
        }
        // Opened for both directions so the pipe never reports end of file
        // when the injector goes away, and the open never waits for it.
        int fd = ::open(host.c_str(), O_RDWR | O_NONBLOCK | (flags & O_CLOEXEC));
        if (fd >= 0 && !(flags & O_NONBLOCK))
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
};

}  // namespace

void SimInjectKey(int code, int value)
{
    InputRecord records[2] = {Record(kEvKey, static_cast<std::uint16_t>(code), value), Record(kEvSyn, 0, 0)};
    Inject("/dev/input/event0", records, 2);
}

void SimTouchRaw(int x, int y, int* rawX, int* rawY)
{
    // The panel is mounted slightly skewed and its axes run in different
    // directions: only a three-point calibration maps it back.
    *rawX = static_cast<int>(std::lround(180 + x * 7.4 + y * 0.3));
    *rawY = static_cast<int>(std::lround(3900 - y * 11.2 + x * 0.15));
}

void SimInjectTouch(int x, int y, bool pressed)
{
    // The records are paced like the controller's interrupts: the pen
    // record on its own, then one packet (x, y, pressure, report end) per
    // sample, 10 ms apart.
    SimStateBlock& b = SimBlock();
    if (!pressed) {
        if (b.touchDown.exchange(0)) {
            Pause(15);
            InputRecord up = Record(kEvKey, kBtnTouch, 0);
            Inject("/dev/input/event1", &up, 1);
            Pause(15);
        }
        return;
    }
    if (!b.touchDown.exchange(1)) {
        InputRecord down = Record(kEvKey, kBtnTouch, 1);
        Inject("/dev/input/event1", &down, 1);
        Pause(15);
    }
    int rawX = 0, rawY = 0;
    SimTouchRaw(x, y, &rawX, &rawY);
    for (int sample = 0; sample < 3; ++sample) {
        InputRecord packet[4] = {Record(kEvAbs, kAbsX, rawX), Record(kEvAbs, kAbsY, rawY),
            Record(kEvAbs, kAbsPressure, 180), Record(kEvSyn, 0, 0)};
        Inject("/dev/input/event1", packet, 4);
        Pause(10);
    }
}

std::shared_ptr<SimDevice> SimMakeInputDevice()
{
    return std::make_shared<InputDevice>();
}
