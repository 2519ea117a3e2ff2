// Where the stand-alone OSD puts its text boxes on a screen of a given
// size. On a screen of 720 x 480 or more the boxes keep their places of the
// TV layout; on a smaller one (the 480 x 320 LCD) they are laid out in rows
// of 32 pixels from the top and the bottom edge, so every box is on the
// screen and no box covers another.
//
// Thread contract: pure functions (the main thread draws the OSD).
#pragma once

#include <string>
#include <vector>

struct OsdBox {
    int x, y, width;  // boxes are 32 pixels high
    std::string text;
    int colour;
};

// The texts of one refresh; empty texts are left out.
struct OsdTexts {
    bool preview = false;  // preview only: version, "Wait SD Card!", date
    bool debug = false;
    std::string status, state;  // top left, top right
    std::string sensor, file, date, corner;  // bottom rows; `corner` at bottom right
    std::string mcu, battery, temperature, dc, error;  // debug values
    int batteryColour = 0;
    std::string version, wait;  // preview only
};

constexpr int kOsdBoxHeight = 32;
constexpr int kOsdCell = 16;

std::vector<OsdBox> OsdLayout(const OsdTexts& texts, int width, int height);
