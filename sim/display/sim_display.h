// The simulator's display module: the window that shows the board (LCD,
// TV output when on, LEDs, power) and the "screenshot" command. Without a
// window system, or with `headless`, everything runs the same and
// screenshots are the only way to see the board.
#pragma once

#include "compositor.h"
#include "sim_registry.h"

struct SimDisplayOptions {
    bool headless = false;
    int scale = 2;  // LCD pixels are shown scale x scale
};

void SimDisplayRegister(SimRegistry& registry, const SimDisplayOptions& options = SimDisplayOptions());

// The board inputs that darken the LCD, read from the board state.
SimLcdInputs SimReadLcdInputs();
// Composes `output` ("lcd" or "tv") as a person would see it and writes it
// to `file` as PNG. The reply says what was written or why not.
SimCommandResult SimScreenshot(const std::string& output, const std::string& file);
