// The simulated display's state shared by every process of the board: the
// frame buffers' switches and settings and the video planes' windows and
// pictures. It lives in files under the board root ("/var/run/sim/"),
// mapped by each process; one process-shared robust mutex guards it.
//
// Thread contract: any thread of any process; every access to the state
// record and the plane pictures is made under SimDisplayLock.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kSimFbCount = 3;       // fb0 LCD, fb1 TV, fb2 (HDMI, not shown)
constexpr int kSimPlaneSlots = 8;    // video planes of all outputs
constexpr int kSimVideoLayers = 4;   // per output
constexpr int kSimMaxWidth = 1280;   // largest frame buffer (fb2)
constexpr int kSimMaxHeight = 720;
// A plane keeps its picture at most at the size of the TV output.
constexpr int kSimPictureMaxWidth = 720;
constexpr int kSimPictureMaxHeight = 576;
constexpr std::size_t kSimPictureBytes = kSimPictureMaxWidth * kSimPictureMaxHeight * 3 / 2;

struct SimFbState {
    std::int32_t on = 0;          // SET_DISPLAY_DEV 1 / 0
    std::int32_t enabled = 0;     // SET_DISPLAY_DEV 3 (and 1)
    std::int32_t tvMode = 91;     // 91 NTSC, 92 PAL
    std::int32_t keyOn = 1;
    std::uint32_t key = 0xF4F9;
    std::int32_t order[5] = {3, 4, 1, 2, 0};
    std::int32_t alpha = 255;
    std::int32_t held = 0;        // ZVFB_DISPLAY_UPDATE 0
    std::int64_t heldSinceNs = 0;
};

struct SimPlaneSlot {
    std::int32_t used = 0;
    std::int32_t ownerPid = 0;
    std::int32_t output = 0;
    std::int32_t layer = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::int32_t on = 0;
    std::int32_t pictureWidth = 0, pictureHeight = 0;  // 0: nothing shown yet
    std::uint64_t pictures = 0;                         // counts puts
};

struct SimDisplayShared {
    std::uint32_t magic = 0;
    pthread_mutex_t mutex;
    SimFbState fb[kSimFbCount];
    SimPlaneSlot planes[kSimPlaneSlots];
};

// The mapped state of the current board root (created on first use).
// Returns null, with a message on standard error, when it cannot be made.
SimDisplayShared* SimDisplayState();
// The I420 picture store of a plane slot (kSimPictureBytes).
std::uint8_t* SimPlanePicture(int slot);
// The mapped RGB565 graphics plane of frame buffer `fb` (kSimMaxWidth *
// kSimMaxHeight pixels at most; rows are `SimFbGeometry` width long).
std::uint16_t* SimGraphicsPlane(int fb);
// Host path of the file that holds the graphics plane of `fb`.
std::string SimGraphicsPlanePath(int fb);
// Current width and height of frame buffer `fb` (fb1 follows the TV mode).
void SimFbGeometry(const SimFbState& state, int fb, int* width, int* height);
// Forgets the mappings (tests switch board roots).
void SimDisplayForget();

class SimDisplayLock {
public:
    explicit SimDisplayLock(SimDisplayShared* state);
    ~SimDisplayLock();
    SimDisplayLock(const SimDisplayLock&) = delete;
    SimDisplayLock& operator=(const SimDisplayLock&) = delete;

private:
    SimDisplayShared* m_state;
};

std::int64_t SimMonotonicNs();
