// Prepares a board for a scenario of bbui before it starts, on the board
// root that ZV_BOARD_ROOT names: stores the settings (so that bbui finds
// valid ones and does not ask for the touch calibration), with the display
// language given, and a touch calibration for this board's panel, taken as
// a person would tap the three targets of the calibration screen.
// usage: zv_bbui_prep LANGUAGE
#include "board_root.h"
#include "hvbbsetup.h"
#include "sim_state.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zv_bbui_prep LANGUAGE\n");
        return 2;
    }
    std::filesystem::create_directories(BoardPath("/mnt/userdata"));
    if (SetupInit() != 0) {
        std::fprintf(stderr, "zv_bbui_prep: no settings store on this board\n");
        return 1;
    }
    SetupLoad();
    g_pBbSetupInst->language = std::atoi(argv[1]);
    // The LCD stays on through the whole scenario.
    g_pBbSetupInst->lcdOffTime = 300;
    int status = SetupSave() == 0 ? 0 : 1;
    SetupExit();
    SetupRemoveShared();

    // The calibration screen's targets on a 480 x 320 panel, and what the
    // panel reports for a tap on each.
    const int w = 480, h = 320;
    const int targets[3][2] = {{w / 10, h / 10}, {w - 1 - w / 10, h / 2}, {w / 2, (h - 1) / 2}};
    std::int32_t raw[6];
    for (int i = 0; i < 3; ++i) {
        int x = 0, y = 0;
        SimTouchRaw(targets[i][0], targets[i][1], &x, &y);
        raw[2 * i] = x;
        raw[2 * i + 1] = y;
    }
    std::filesystem::create_directories(BoardPath("/usr/res/data"));
    std::ofstream out(BoardPath("/usr/res/data/calibration_tsc2007_480x320.dat"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(raw), sizeof raw);
    if (!out) {
        std::fprintf(stderr, "zv_bbui_prep: cannot write the calibration\n");
        return 1;
    }
    return status;
}
