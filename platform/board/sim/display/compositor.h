// What each simulated output shows: the video planes of the output in
// their layer order, the RGB565 graphics plane above them (pixels equal to
// the colour key are transparent, the global alpha blends the rest), and
// black when the display is off, asleep, unlit or the board has no power.
//
// Thread contract: a compositor belongs to one thread; several compositors
// (in any processes) may compose at once.
#pragma once

#include <cstdint>
#include <vector>

struct SimFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row after row
};

// The board inputs that darken the LCD (read from the board state by the
// caller, so that the compositor itself is a pure function of the display).
struct SimLcdInputs {
    bool powered = true;
    bool panelOn = true;      // LCD panel: display on and out of sleep
    bool backlightOn = true;  // GPIO 108
};

class SimCompositor {
public:
    // Composes output 0 (LCD) or 1 (TV). Returns false, leaving `frame`
    // empty, when the output shows nothing at all (TV switched off).
    bool compose(int output, const SimLcdInputs& inputs, SimFrame* frame);

private:
    SimFrame m_last[2];
};

// The plane ids of the plane-order record: video layer -> plane id.
int SimVideoLayerPlaneId(int layer);
