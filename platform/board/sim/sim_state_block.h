// Layout of the shared-memory file ".sim/state" under the board root. Only
// the sim backend sees it; everything else goes through sim_state.h.
//
// Thread contract: any thread of any process of the board reads and writes
// it. Single fields are atomics; compound updates (MCU frames, card and
// mount changes) hold `lock`, a process-shared robust mutex.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

constexpr int kSimGpioLines = 207;
constexpr int kSimMcuRegisters = 9;
constexpr int kSimAccelRegisters = 64;

struct SimStateBlock {
    std::uint32_t magic;
    std::uint32_t version;
    pthread_mutex_t lock;

    std::atomic<std::int32_t> powerOn;
    std::atomic<std::int32_t> powerRequest;
    std::atomic<std::int32_t> bootCount;

    std::atomic<std::int8_t> gpioLevel[kSimGpioLines];
    std::atomic<std::int8_t> gpioDirection[kSimGpioLines];

    std::atomic<std::int32_t> mcuReg[kSimMcuRegisters];
    std::atomic<std::int64_t> watchdogDeadlineMs;
    std::atomic<std::int32_t> watchdogEnabled;
    std::atomic<std::int32_t> mcuDropCommands;

    std::atomic<std::int64_t> clockOffsetUs;

    std::atomic<std::int32_t> lcdDisplayOn;
    std::atomic<std::int32_t> lcdSleeping;

    std::atomic<std::int32_t> accelChip;
    std::atomic<std::uint8_t> accelReg[kSimAccelRegisters];
    std::atomic<std::int64_t> accelLastRead[3];  // sample index last read per axis
    std::atomic<std::int32_t> driving;
    std::atomic<std::int64_t> shockStartMs;
    std::atomic<std::int32_t> shockMilliG;
    std::atomic<std::int32_t> shockAxis;

    std::atomic<std::int32_t> rearCamera;
    std::atomic<std::int32_t> touchDown;

    std::atomic<std::int32_t> gpsMode;
    char gpsPty[64];  // under lock

    std::atomic<std::int32_t> cardPresent;
    std::atomic<std::int32_t> cardMounted;  // 0 no, 1 yes, 2 card pulled while mounted
    std::atomic<std::uint64_t> cardCapacity;
    std::atomic<std::uint64_t> cardFill;
    char mountSource[32];    // under lock
    char mountOptions[128];  // under lock

    // What reached the card through fsync (by file) and sync (all files),
    // for the power-cut model (sim_writeback.h); the table under lock.
    struct Synced {
        std::uint64_t device, inode, size;
        std::int64_t ms;
    } synced[32];
    std::atomic<std::int64_t> syncAllMs;

    std::atomic<std::int32_t> uvcPresent;
    char uvcDevices[2][32];  // stream, preview; under lock
    std::atomic<std::uint32_t> uvcVersion;
    std::atomic<std::int32_t> uvcDownloads;
    std::atomic<std::int64_t> uvcOfflineUntilMs;

    std::atomic<std::int64_t> uptimeOffsetMs;
};

// The block of the current board root (ZV_BOARD_ROOT), created and set to
// the board's power-on defaults when the file does not exist yet.
SimStateBlock& SimBlock();

// Holds the block's lock for a scope; recovers it when a holder died.
class SimLock {
public:
    SimLock();
    ~SimLock();
    SimLock(const SimLock&) = delete;
    SimLock& operator=(const SimLock&) = delete;

private:
    SimStateBlock& m_block;
};

// The simulated devices' clock: the host's monotonic clock, or the time a
// test set with SimSetTestClockMs (in this process only).
long long SimMonotonicMs();
// Host path of a board path, normalised first so that ".." can never lead
// out of the board root ("/../etc" is "/etc" of the board).
std::string SimHostPath(const std::string& boardPath);
// Host folder of the simulator's private files (".sim" under the root).
std::string SimDir();
// Card device nodes, mount point and mount table from the card state.
void SimCardRefreshFilesLocked();
// Rewrites "<root>/etc/mtab" from the card state (caller holds the lock).
void SimWriteMtabLocked();
// Points "<root>/mnt/mmc" at the card, at an empty folder, or at nothing
// (card pulled while mounted), from the card state (caller holds the lock).
void SimUpdateMountPointLocked();
