// Video planes of the board's outputs: windows of I420 pictures under the
// 16-bit graphics plane (engine preview, player). The display composes them
// in layer order with the graphics plane's colour key.
#pragma once

#include <cstdint>

enum BoardOutput { BOARD_OUTPUT_LCD = 0, BOARD_OUTPUT_TV = 1 };

// Opens a video plane of an output at a layer (0 lowest). Returns >= 0 or -1.
int board_vplane_open(int output, int layer);
// Places the window of the plane on its output and shows or hides it.
int board_vplane_set_window(int plane, int x, int y, int width, int height, bool on);
int board_vplane_set_layer(int plane, int layer);
// Shows one I420 picture in the plane's window, scaled to fit.
int board_vplane_put_i420(int plane, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
    int width, int height, int strideY, int strideUV);
void board_vplane_close(int plane);
