// The shared board state: one file ".sim/state" under the board root,
// mapped by every process of the board.
#include "sim_state.h"
#include "sim_state_block.h"

#include "board_root.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr std::uint32_t kMagic = 0x5a564253;  // "ZVBS"
constexpr std::uint32_t kVersion = 5;

void SetPowerOnDefaults(SimStateBlock& b)
{
    // Lines come up low; the LEDs are dark (lit at 0). The world's inputs
    // keep their levels across restarts: they are not the board's to reset.
    int keep[3] = {b.gpioLevel[29], b.gpioLevel[198], b.gpioLevel[201]};
    for (int i = 0; i < kSimGpioLines; ++i) {
        b.gpioLevel[i] = 0;
        b.gpioDirection[i] = -1;
    }
    for (int led : {19, 20, 21, 40})
        b.gpioLevel[led] = 1;
    // The backlight comes up lit: the UI only drives it low at power-down.
    b.gpioLevel[108] = 1;
    b.gpioLevel[29] = keep[0];
    b.gpioLevel[198] = keep[1];
    b.gpioLevel[201] = keep[2];
    b.watchdogDeadlineMs = 0;
    b.lcdDisplayOn = 1;
    b.lcdSleeping = 0;
    for (auto& r : b.accelLastRead)
        r = -1;
    b.touchDown = 0;
    b.uvcOfflineUntilMs = 0;
    b.accelReg[0] = 0;  // the chip starts from its reset values
}

void InitBlock(SimStateBlock& b)
{
    new (&b) SimStateBlock();
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&b.lock, &attr);
    pthread_mutexattr_destroy(&attr);
    b.powerOn = 1;
    b.powerRequest = SimPowerNone;
    b.bootCount = 0;
    const int mcu[kSimMcuRegisters] = {0x15, 38, 30, 124, 0, 0, 0, 0, 0};
    for (int i = 0; i < kSimMcuRegisters; ++i)
        b.mcuReg[i] = mcu[i];
    b.watchdogEnabled = 1;
    b.mcuDropCommands = 0;
    b.clockOffsetUs = 0;
    b.uptimeOffsetMs = 0;
    b.accelChip = SimAccelBma250;
    b.driving = 0;
    b.shockStartMs = -1000000;
    b.shockMilliG = 0;
    b.shockAxis = 0;
    b.rearCamera = 1;
    b.gpsMode = SimGpsFix;
    b.cardPresent = 1;
    b.cardMounted = 0;
    b.cardCapacity = 8ull << 30;
    b.cardFill = 0;
    b.syncAllMs = 0;
    b.uvcPresent = 0;
    b.uvcVersion = 0x010203;
    b.uvcDownloads = 0;
    // No TV cable, ignition on, external power present.
    b.gpioLevel[29] = 1;
    b.gpioLevel[201] = 1;
    b.gpioLevel[198] = 0;
    SetPowerOnDefaults(b);
    b.version = kVersion;
    b.magic = kMagic;
}

SimStateBlock* MapBlock(const std::string& root, bool* created)
{
    std::string dir = root + "/.sim";
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/state";
    // A link left in its place is not followed (it could lead out of the root).
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "board: cannot open the board state %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(70);
    }
    // The first process of the board sets the block up; the others wait.
    flock(fd, LOCK_EX);
    struct stat info {};
    fstat(fd, &info);
    bool fresh = info.st_size < static_cast<off_t>(sizeof(SimStateBlock));
    if (fresh && ftruncate(fd, sizeof(SimStateBlock)) != 0) {
        std::fprintf(stderr, "board: cannot size the board state: %s\n", std::strerror(errno));
        std::exit(70);
    }
    void* address = mmap(nullptr, sizeof(SimStateBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        std::fprintf(stderr, "board: cannot map the board state: %s\n", std::strerror(errno));
        std::exit(70);
    }
    auto* block = static_cast<SimStateBlock*>(address);
    *created = fresh || block->magic != kMagic || block->version != kVersion;
    if (*created)
        InitBlock(*block);
    flock(fd, LOCK_UN);
    close(fd);
    return block;
}

}  // namespace

SimStateBlock& SimBlock()
{
    // One mapping per board root, so tests may switch between boards.
    // Never destroyed: exit handlers still reach the board's devices after
    // static objects are gone.
    static std::mutex* mutex = new std::mutex;
    static auto* blocksOwner = new std::map<std::string, SimStateBlock*>;
    auto& blocks = *blocksOwner;
    std::string root = BoardRoot();
    SimStateBlock* block = nullptr;
    bool created = false;
    {
        std::lock_guard<std::mutex> hold(*mutex);
        auto found = blocks.find(root);
        if (found != blocks.end())
            return *found->second;
        block = MapBlock(root, &created);
        blocks[root] = block;
    }
    if (created) {
        // A new board: its card device nodes, mount point and mount table.
        SimLock hold;
        SimCardRefreshFilesLocked();
    }
    return *block;
}

SimLock::SimLock() : m_block(SimBlock())
{
    if (pthread_mutex_lock(&m_block.lock) == EOWNERDEAD)
        pthread_mutex_consistent(&m_block.lock);
}

SimLock::~SimLock()
{
    pthread_mutex_unlock(&m_block.lock);
}

namespace {
std::atomic<long long> g_testClockMs {0};
}

void SimSetTestClockMs(long long ms) { g_testClockMs = ms; }

long long SimMonotonicMs()
{
    if (long long held = g_testClockMs.load())
        return held;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::string SimHostPath(const std::string& boardPath)
{
    if (boardPath.empty() || boardPath[0] != '/')
        return BoardPath(boardPath);
    return BoardPath(std::filesystem::path(boardPath).lexically_normal().string());
}

std::string SimDir()
{
    return BoardPath("/.sim");
}

// ---- GPIO, power, MCU, clock, LCD ----

int SimGpioLevel(int line)
{
    if (line < 0 || line >= kSimGpioLines)
        return -1;
    return SimBlock().gpioLevel[line];
}

void SimGpioDriveInput(int line, int level)
{
    if (line < 0 || line >= kSimGpioLines)
        return;
    SimBlock().gpioLevel[line] = level ? 1 : 0;
}

int SimGpioDirection(int line)
{
    if (line < 0 || line >= kSimGpioLines)
        return -1;
    return SimBlock().gpioDirection[line];
}

bool SimLcdPanelOn() { return SimBlock().lcdDisplayOn && !SimBlock().lcdSleeping; }
bool SimLcdDisplayOn() { return SimBlock().lcdDisplayOn != 0; }
bool SimLcdSleeping() { return SimBlock().lcdSleeping != 0; }

bool SimPowerOn() { return SimBlock().powerOn != 0; }

void SimSetPower(bool on)
{
    SimStateBlock& b = SimBlock();
    if (on && !b.powerOn) {
        SimLock hold;
        SetPowerOnDefaults(b);
    }
    b.powerOn = on ? 1 : 0;
}

void SimRequestPower(SimPowerRequest request)
{
    SimStateBlock& b = SimBlock();
    // A switch-off wins over a restart asked for at the same moment. A
    // "halt" or "reboot" after an MCU power-down command keeps the command:
    // the MCU cuts the power with its code whatever the CPU does.
    int old = b.powerRequest.load();
    for (;;) {
        int next = request;
        bool afterMcuOff = old == SimPowerMcuOff || old == SimPowerMcuOffHalt;
        if (afterMcuOff && (request == SimPowerHalt || request == SimPowerReboot))
            next = SimPowerMcuOffHalt;
        else if (old == SimPowerMcuOffHalt)
            return;
        else if (!(old == SimPowerNone || request == SimPowerMcuOff || request == SimPowerHalt))
            return;
        if (b.powerRequest.compare_exchange_weak(old, next))
            return;
    }
}

SimPowerRequest SimTakePowerRequest()
{
    return static_cast<SimPowerRequest>(SimBlock().powerRequest.exchange(SimPowerNone));
}

int SimBootCount() { return SimBlock().bootCount; }
void SimCountBoot() { ++SimBlock().bootCount; }

int SimMcuRegister(int reg)
{
    if (reg < 0 || reg >= kSimMcuRegisters)
        return -1;
    return SimBlock().mcuReg[reg];
}

void SimMcuSetRegister(int reg, int value)
{
    if (reg >= 0 && reg < kSimMcuRegisters)
        SimBlock().mcuReg[reg] = value & 0xFF;
}

void SimMcuDropCommands(int count) { SimBlock().mcuDropCommands = count; }

long long SimMcuWatchdogDeadlineMs() { return SimBlock().watchdogDeadlineMs; }
void SimMcuStopWatchdog() { SimBlock().watchdogDeadlineMs = 0; }

long long SimClockOffsetUs() { return SimBlock().clockOffsetUs; }
void SimSetClockOffsetUs(long long offset) { SimBlock().clockOffsetUs = offset; }
long long SimUptimeOffsetMs() { return SimBlock().uptimeOffsetMs; }
void SimSetUptimeOffsetMs(long long offset) { SimBlock().uptimeOffsetMs = offset; }

// ---- configuration and world ----

void SimSetAccelChip(SimAccelChip chip)
{
    SimBlock().accelChip = chip;
    SimBlock().accelReg[0] = 0;  // the next open fits the new chip's registers
}
SimAccelChip SimAccelChipFitted() { return static_cast<SimAccelChip>(SimBlock().accelChip.load()); }
void SimSetWatchdogEnabled(bool on) { SimBlock().watchdogEnabled = on ? 1 : 0; }
bool SimWatchdogEnabled() { return SimBlock().watchdogEnabled != 0; }

void SimSetRearCamera(bool present)
{
    SimBlock().rearCamera = present ? 1 : 0;
}
bool SimRearCamera() { return SimBlock().rearCamera != 0; }

void SimMotionSetDriving(bool driving) { SimBlock().driving = driving ? 1 : 0; }
bool SimMotionDriving() { return SimBlock().driving != 0; }

void SimMotionShock(double g, int axis)
{
    SimStateBlock& b = SimBlock();
    b.shockMilliG = static_cast<int>(g * 1000.0);
    b.shockAxis = (axis >= 0 && axis < 3) ? axis : 0;
    b.shockStartMs = SimMonotonicMs();
}

void SimGpsSetMode(SimGpsMode mode) { SimBlock().gpsMode = mode; }
SimGpsMode SimGpsModeNow() { return static_cast<SimGpsMode>(SimBlock().gpsMode.load()); }

void SimGpsSetPtyPath(const std::string& slavePath)
{
    SimLock hold;
    SimStateBlock& b = SimBlock();
    std::snprintf(b.gpsPty, sizeof b.gpsPty, "%s", slavePath.c_str());
}

std::string SimGpsPtyPath()
{
    SimLock hold;
    return SimBlock().gpsPty;
}

bool SimTouchDown() { return SimBlock().touchDown != 0; }

// ---- USB camera ----

void SimUvcConfigure(bool present, const std::string& streamDevice, const std::string& previewDevice)
{
    SimLock hold;
    SimStateBlock& b = SimBlock();
    // Its device nodes come and go with it, so that a look at "/dev" finds it.
    for (const char* old : b.uvcDevices)
        if (*old)
            unlink(BoardPathNoFollow(old).c_str());
    b.uvcPresent = present ? 1 : 0;
    std::snprintf(b.uvcDevices[0], sizeof b.uvcDevices[0], "%s", present ? streamDevice.c_str() : "");
    std::snprintf(b.uvcDevices[1], sizeof b.uvcDevices[1], "%s", present ? previewDevice.c_str() : "");
    for (const char* node : b.uvcDevices) {
        if (!*node)
            continue;
        int fd = open(BoardPathNoFollow(node).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
    }
}

bool SimUvcHasDevice(const std::string& path)
{
    SimLock hold;
    SimStateBlock& b = SimBlock();
    return b.uvcPresent && (path == b.uvcDevices[0] || path == b.uvcDevices[1]);
}

unsigned SimUvcFirmwareVersion() { return SimBlock().uvcVersion; }
void SimUvcSetFirmwareVersion(unsigned version) { SimBlock().uvcVersion = version; }
int SimUvcDownloads() { return SimBlock().uvcDownloads; }
