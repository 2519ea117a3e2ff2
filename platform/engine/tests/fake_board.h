// Stand-ins of the board's camera and video planes for the engine's tests.
// They are weak: when the board layer's own ones are linked in, those win.
// The camera never opens (tests give the engine their own frame sources);
// the video planes record what the engine does with them.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace enginetest {

struct FakePlane {
    int output = 0;
    int layer = 0;
    bool open = false;
    int x = 0, y = 0, width = 0, height = 0;
    bool on = false;
    int pictures = 0;
    int pictureWidth = 0, pictureHeight = 0;
    std::vector<std::uint8_t> lastLuma;
};

struct FakePlanes {
    std::mutex mutex;
    std::vector<FakePlane> planes;
    int cameraOpens = 0;
};

FakePlanes& Planes();

}  // namespace enginetest
