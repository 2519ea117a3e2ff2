// A fresh board root with a fresh display state for each display test.
#pragma once

#include "board_video_plane.h"
#include "compositor.h"
#include "display_shared.h"
#include "fb_device.h"
#include "temp_board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class DisplayTest : public testing::Test {
protected:
    DisplayTest() { SimDisplayForget(); }
    ~DisplayTest() override { SimDisplayForget(); }

    // Fills the LCD's graphics plane with one colour.
    void fillGraphics(int fb, std::uint16_t colour)
    {
        std::uint16_t* plane = SimGraphicsPlane(fb);
        int w = 0, h = 0;
        SimFbGeometry(SimDisplayState()->fb[fb], fb, &w, &h);
        std::fill(plane, plane + w * h, colour);
    }
    // A plane of one flat YUV colour filling the window.
    int flatPlane(int output, int layer, int x, int y, int w, int h, std::uint8_t Y, std::uint8_t U, std::uint8_t V)
    {
        int plane = board_vplane_open(output, layer);
        EXPECT_GE(plane, 0);
        EXPECT_EQ(board_vplane_set_window(plane, x, y, w, h, true), 0);
        putFlat(plane, Y, U, V);
        return plane;
    }
    void putFlat(int plane, std::uint8_t Y, std::uint8_t U, std::uint8_t V)
    {
        std::vector<std::uint8_t> y(64 * 32, Y), u(32 * 16, U), v(32 * 16, V);
        EXPECT_EQ(board_vplane_put_i420(plane, y.data(), u.data(), v.data(), 64, 32, 64, 32), 0);
    }
    SimFrame lcd(SimLcdInputs inputs = SimLcdInputs())
    {
        SimFrame frame;
        EXPECT_TRUE(m_compositor.compose(0, inputs, &frame));
        return frame;
    }
    static std::uint32_t at(const SimFrame& f, int x, int y) { return f.pixels[y * f.width + x]; }

    zvtest::TempBoardRoot m_root;
    SimCompositor m_compositor;
};
