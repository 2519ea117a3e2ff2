// The synthetic road scene of the simulated cameras. A frame is a function
// of its time and the world's state only, so every process that renders
// the same moment sees the same picture. The still parts (sky, verge,
// asphalt) are drawn once per size and copied; the moving parts (lane
// marks, cars, the walking figure, the clock) are drawn per frame as rows
// and rectangles, cheap enough for 1080p20 and 480p30 together. The clock
// strip is drawn just below the middle (SimSceneClockBand).
//
// Thread contract: a scene object belongs to one thread.
#pragma once

#include <cstdint>
#include <vector>

struct SimSceneState {
    int camera = 0;           // SIM_CAMERA_FRONT / SIM_CAMERA_REAR
    std::int64_t timeNs = 0;  // capture time
    std::uint64_t sequence = 0;
    bool driving = true;      // ignition on: the road moves
    bool night = false;
    bool motion = false;      // someone walks in front of the car
};

// The rows [top, bottom) of the clock strip in a frame `height` rows high:
// just below the middle, where neither the recorder's frame stamps (top
// and bottom lines) nor the OSD's rows, nor the second camera's window in
// the top right quarter of the screen, cover it.
void SimSceneClockBand(int height, int* top, int* bottom);

class SimScene {
public:
    // Renders one I420 frame (width and height even) into `out`
    // (width * height * 3 / 2 bytes).
    void render(const SimSceneState& state, int width, int height, std::uint8_t* out);

private:
    void buildBackground(int width, int height, bool night);

    std::vector<std::uint8_t> m_background;
    int m_width = 0;
    int m_height = 0;
    bool m_night = false;
};
