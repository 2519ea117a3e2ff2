// The display on a simulated board: the font's drawing rules, fills cut at
// the screen's edge, the OSD of every status and the frame stamps against
// golden pictures, the outputs' switches, and the LCD/TV change.
#include "display_shared.h"
#include "dvr_display.h"
#include "dvr_font.h"
#include "dvr_main.h"
#include "dvr_time.h"
#include "fileman_names.h"
#include "golden.h"
#include "hvbbsetup.h"
#include "temp_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 2026-03-07 14:05:09 on the board's clock (local time is UTC in tests).
time_t FixedClock()
{
    return 1772892309;
}

// Milliseconds the fake time source reports; the frame stamp test sets it before each pair of
// stamps so their timing does not depend on the real clock.
long g_ms = 0;
// Installed in SetUp as the millisecond source and removed in TearDown, so the stamps read g_ms.
long FakeMs()
{
    return g_ms;
}

// Counts the set pixels of c's 8 x 16 glyph by adding up each row's bit count; the drawing checks
// compare against it, times 4 where each font pixel becomes a 2 x 2 block.
int SetBits(unsigned char c)
{
    int n = 0;
    for (unsigned char row : g_DvrFont8x16[c])
        n += __builtin_popcount(row);
    return n;
}

TEST(Font, DrawingRules)
{
    // 2100 pixels wide, so 128 cells of 16 pixels (2048) fit and only the length limit can stop a
    // 200-character text.
    std::vector<std::uint16_t> pixels(2100 * 40, 0x1234);
    DvrPlane16 wide {pixels.data(), 2100, 40, 2100};
    EXPECT_EQ(DvrFontDraw16(wide, 0, 0, std::string(200, 'x').c_str(), 0xFFFF, DVR_COLOR_KEY, DVR_COLOR_KEY), 128)
        << "a text is cut at 128 characters";

    // A cell passing the right edge is skipped and the pen stays, so a
    // narrower character after it is not drawn in its place either.
    std::fill(pixels.begin(), pixels.end(), 0x1234);
    DvrPlane16 narrow {pixels.data(), 40, 40, 2100};
    // The same buffer seen as a 40-wide plane with stride 2100: from x 10, 'A' covers 10..25 and
    // 'B' would cover 26..41, past 40, so one character is drawn.
    EXPECT_EQ(DvrFontDraw16(narrow, 10, 0, "AB", 0xFFFF, DVR_COLOR_KEY, DVR_COLOR_KEY), 1);
    // Columns 40 to 59 are inside the buffer's rows but outside the plane, so any write past the
    // plane's width would show here.
    for (int y = 0; y < 40; ++y)
        for (int x = 40; x < 60; ++x)
            ASSERT_EQ(pixels[y * 2100 + x], 0x1234) << "nothing beyond the plane's width";
    EXPECT_EQ(DvrFontDraw16(narrow, 0, 9, "A", 0xFFFF, DVR_COLOR_KEY, DVR_COLOR_KEY), 0) << "9 + 32 rows > 40";

    // Key background: only the glyph's set pixels change, each as 2 x 2.
    std::fill(pixels.begin(), pixels.end(), 0x1234);
    DvrFontDraw16(wide, 3, 5, "A", 0xFFFF, DVR_COLOR_KEY, DVR_COLOR_KEY);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFFFF), 4 * SetBits('A'));
    // The rest of the whole 2100 x 40 buffer keeps its fill, so nothing but the glyph's blocks was
    // written.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x1234), static_cast<long>(pixels.size()) - 4 * SetBits('A'));
    // Any other background fills the whole cell.
    DvrFontDraw16(wide, 100, 5, "A", 0xFFFF, DVR_COLOR_BLACK, DVR_COLOR_KEY);
    // Drawn at x 100, clear of the first 'A': the black count is the 16 x 32 cell minus the pixels
    // the glyph set to white.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), DVR_COLOR_BLACK), 16 * 32 - 4 * SetBits('A'));

    // Luma: 8 x 16 cells, 128 leaves the picture.
    std::vector<std::uint8_t> luma(64 * 20, 77);
    EXPECT_EQ(DvrFontDrawLuma(luma.data(), 64, 20, 60, 0, "A", 255, DVR_FONT_LUMA_CLEAR), 0) << "60 + 8 > 64";
    // From x 1, 'A' covers 1..8 and 'g' 9..16, and rows 4..19 fit the 20-row picture, so both
    // characters are drawn.
    EXPECT_EQ(DvrFontDrawLuma(luma.data(), 64, 20, 1, 4, "Ag", 255, DVR_FONT_LUMA_CLEAR), 2);
    // Luma draws one pixel per font pixel, so the count of 255 is the two glyphs' set bits with no
    // factor.
    EXPECT_EQ(std::count(luma.begin(), luma.end(), 255), SetBits('A') + SetBits('g'));
    EXPECT_EQ(DvrFontDrawLuma(luma.data(), 64, 20, 1, 5, "A", 255, DVR_FONT_LUMA_CLEAR), 0) << "5 + 16 > 20";
}

// Each display test starts with no simulated display left from another test and fresh setup
// values. The OSD's inputs (status, mode, voltage, GPS, volume, last file) are fixed, and the
// clock and millisecond source are the fakes above, so the pictures can be compared with goldens.
class DisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        SimDisplayForget();
        ASSERT_EQ(SetupInit(), 0);
        // Seven bytes: the six characters and the terminating zero.
        std::memcpy(g_pBbAppInst->swVersionText, "1.04.2", 7);
        g_pBbAppInst->osdStatus = 2;
        g_pBbAppInst->dvrMode = 1;
        g_pBbAppInst->dcVoltage = 124;
        g_pBbAppInst->gpsExist = 0;
        g_pBbAppInst->debugDisplay = 0;
        g_pBbSetupInst->voiceRecording = 1;
        g_pBbSetupInst->speakerVolume = 3;
        // The "%s" form with sizeof bounds the copy to the buffer.
        std::snprintf(g_LastMakeFile, sizeof g_LastMakeFile, "%s", "20260307_140500_I2.tmp");
        g_prev_start = 0;
        DvrDisplaySetClock(FixedClock);
        DVRSetmsTimeSource(FakeMs);
    }
    void TearDown() override
    {
        // Tests that never open a display leave hDsp null, so only an opened one is deinitialised.
        if (hDsp)
            DvrDisplayDeInit(hDsp);
        hDsp = nullptr;
        DvrDisplaySetClock(nullptr);
        DVRSetmsTimeSource(nullptr);
        // Resetting the frame stamps keeps their state from carrying into the next test.
        DvrFrameStampReset();
        SetupExit();
        SetupRemoveShared();
        SimDisplayForget();
    }
    // The stand-alone display on the TV (the OSD's own 720 x 480 layout) or
    // the LCD, with its graphics plane cleared to the key colour.
    void Open(bool tv)
    {
        hDsp = DvrDisplayInit();
        ASSERT_NE(hDsp, nullptr);
        if (tv) {
            // The LCD goes off before the TV goes on; each switch returns 1 on success.
            ASSERT_EQ(DvrDisplayLCDOff(hDsp, 0), 1);
            ASSERT_EQ(DvrDisplayTVOn(hDsp, 1), 1);
            // m_width and m_height become the row stride and bounds that Count and Screen use.
            DvrDisplayGetTVSize(hDsp, &m_width, &m_height);
        } else {
            ASSERT_EQ(DvrDisplayLCDOn(hDsp), 1);
            DvrDisplayGetLCDSize(hDsp, &m_width, &m_height);
        }
        // The OSD is initialised after the output is chosen, and then the whole plane is set to
        // the key colour, so a golden holds only what the OSD draws.
        ASSERT_EQ(DvrDisplayOSDInit(hDsp), 1);
        DvrRect all {0, 0, m_width, m_height};
        DvrDisplayOSDTransP(hDsp, &all);
        // Framebuffer 1 is the TV's plane and 0 the LCD's, as the simulator's fb[] entries are
        // checked below.
        m_fb = tv ? 1 : 0;
    }
    const std::uint16_t* Plane() const { return SimGraphicsPlane(m_fb); }
    // A text form of the plane with the key colour passed as the background, which golden::Check
    // compares with a stored picture.
    std::string Screen() const { return golden::Runs16(Plane(), m_width, m_height, DVR_COLOR_KEY); }
    // Counts one colour in the half-open box [x0, x1) x [y0, y1), indexing rows by m_width, so the
    // box must lie inside the plane.
    int Count(int x0, int y0, int x1, int y1, std::uint16_t colour) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += Plane()[y * m_width + x] == colour;
        return n;
    }

    zvtest::TempBoardRoot m_root;
    int m_width = 0, m_height = 0, m_fb = 0;
};

TEST_F(DisplayTest, FillsAreCutAtTheScreensEdge)
{
    Open(false);
    testing::internal::CaptureStdout();
    DvrRect wide {400, 300, 90, 10};  // 10 pixels wider than the rest of the line
    // From x 400 on the 480-wide LCD, only 80 of the 90 columns fit: the fill is cropped but still
    // returns 1.
    EXPECT_EQ(DvrDisplayOSDBlack(hDsp, &wide), 1);
    DvrRect outside {480, 10, 5, 5};
    // A start at x 480 is already off the screen, so nothing is drawn and it returns 0.
    EXPECT_EQ(DvrDisplayOSDBlack(hDsp, &outside), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FB_Fill_16 draw width is over the screen, will be cropped\n"), std::string::npos);
    EXPECT_NE(out.find("FB_Fill_16 start x,y pos is over the screen x(480)y(10)screen(480)(320)\n"), std::string::npos);
    // 80 x 10 = 800, the cropped fill alone; the off-screen one adds nothing.
    EXPECT_EQ(Count(0, 0, 480, 320, DVR_COLOR_BLACK), 80 * 10);
    EXPECT_EQ(Count(0, 301, 10, 311, DVR_COLOR_BLACK), 0) << "no wrap into the next line";
}

TEST_F(DisplayTest, OsdOfEveryStatusMatchesItsGolden)
{
    Open(true);
    // In each case, gps sets both GPS presence and fix, and preview goes to g_prev_start.
    struct Case {
        const char* name;
        int status, mode, gps, preview;
    } cases[] = {
        {"osd_rdy", 0, 0, 0, 0},
        {"osd_buf", 1, 1, 0, 0},
        {"osd_inf", 2, 1, 1, 0},
        {"osd_evt", 3, 1, 1, 0},
        {"osd_md", 4, 2, 0, 0},
        {"osd_mdi", 5, 2, 1, 0},
        {"osd_wait_card", 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plane is keyed clean before every case, so one status's drawing cannot show in the
        // next golden.
        DvrRect all {0, 0, m_width, m_height};
        DvrDisplayOSDTransP(hDsp, &all);
        g_pBbAppInst->osdStatus = c.status;
        g_pBbAppInst->dvrMode = c.mode;
        g_pBbAppInst->gpsExist = c.gps;
        g_pBbAppInst->gpsFix = c.gps;
        g_prev_start = c.preview;
        osd_prepare();
        // An empty string from Check is a match.
        EXPECT_EQ(golden::Check(c.name, Screen()), "");
    }
}

// The 480 x 320 LCD of the stand-alone setting: the OSD is laid out for it,
// every box on the screen in every mode, so no fill is cut or skipped.
TEST_F(DisplayTest, OnTheLcdEveryBoxIsOnTheScreen)
{
    Open(false);
    g_pBbAppInst->gpsExist = 1;
    g_pBbAppInst->gpsFix = 1;
    g_pBbAppInst->dvrMode = 2;
    // A last error is set so the debug screen has a failure line to draw.
    std::snprintf(dvr_last_error, DVR_LAST_ERROR_SIZE, "%s", "DvrStart() error!");
    struct Case {
        const char* name;
        int debug, preview;
    } cases[] = {{"osd_lcd_inf", 0, 0}, {"debug (shows the build date: no golden)", 1, 0}, {"osd_lcd_wait_card", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DvrRect all {0, 0, m_width, m_height};
        DvrDisplayOSDTransP(hDsp, &all);
        g_pBbAppInst->debugDisplay = c.debug;
        g_prev_start = c.preview;
        testing::internal::CaptureStdout();
        osd_prepare();
        osd_prepare();  // the phase with "GPS " lit
        std::string out = testing::internal::GetCapturedStdout();
        // No FB_Fill_16 message means no fill was cropped or skipped in either blink phase.
        EXPECT_EQ(out.find("FB_Fill_16"), std::string::npos) << out;
        if (c.debug) {
            // The four values in two columns under the top rows, the last
            // failure under them.
            EXPECT_GT(Count(0, 64, 240, 132, DVR_COLOR_GREY), 0) << "MCU version, temperature";
            EXPECT_GT(Count(240, 64, 480, 132, DVR_COLOR_GREY), 0) << "battery, DC";
            EXPECT_GT(Count(0, 132, 480, 164, DVR_COLOR_GREY), 0) << "last failure";
        } else {
            EXPECT_EQ(golden::Check(c.name, Screen()), "");
        }
    }
    // The version at the bottom right and the date at the bottom left.
    g_pBbAppInst->debugDisplay = 0;
    g_prev_start = 0;
    // Debug off and no preview: the normal screen, with its bottom and top rows checked by region.
    osd_prepare();
    EXPECT_GT(Count(240, 256, 480, 320, DVR_COLOR_WHITE), 0) << "version";
    EXPECT_GT(Count(0, 256, 240, 320, DVR_COLOR_WHITE), 0) << "date";
    EXPECT_GT(Count(240, 0, 480, 64, DVR_COLOR_WHITE), 0) << "GPS, microphone, volume, voltage";
}

// A fill past the edge is cut every time but reported once per display,
// not at every refresh of the OSD.
TEST_F(DisplayTest, ACropIsReportedOncePerDisplay)
{
    Open(false);
    testing::internal::CaptureStdout();
    // Three rounds of the same three fills: each round crops the same way, yet each message may
    // appear once in all.
    for (int i = 0; i < 3; ++i) {
        DvrRect wide {400, 300, 90, 10};
        // Rows 300..329 on a 320-high screen, so only 20 rows of 10 columns are drawn.
        DvrRect tall {10, 300, 10, 30};
        DvrRect outside {480, 10, 5, 5};
        EXPECT_EQ(DvrDisplayOSDBlack(hDsp, &wide), 1);
        EXPECT_EQ(DvrDisplayOSDBlack(hDsp, &tall), 1);
        EXPECT_EQ(DvrDisplayOSDBlack(hDsp, &outside), 0);
    }
    std::string out = testing::internal::GetCapturedStdout();
    // Counts every occurrence of text in the captured output, searching again from one past each
    // match.
    auto count = [&](const std::string& text) {
        int n = 0;
        for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("FB_Fill_16 draw width is over the screen"), 1) << out;
    EXPECT_EQ(count("FB_Fill_16 draw height is over the screen"), 1) << out;
    EXPECT_EQ(count("FB_Fill_16 start x,y pos is over the screen"), 1) << out;
    // 800 from the wide fill and 10 x 20 = 200 from the tall one; the rounds repaint the same
    // pixels, so three rounds count as one.
    EXPECT_EQ(Count(0, 0, 480, 320, DVR_COLOR_BLACK), 80 * 10 + 10 * 20) << "cut the same way every time";
}

TEST_F(DisplayTest, AVoltageNotMeasuredYetReadsZero)
{
    Open(true);
    // Zero first, and its screen is kept as the reference for a voltage not yet measured (-1).
    g_pBbAppInst->dcVoltage = 0;
    osd_prepare();
    std::string zero = Screen();
    g_pBbAppInst->dcVoltage = -1;
    osd_prepare();
    osd_prepare();  // the same blink phase as the first
    EXPECT_EQ(Screen(), zero);
}

TEST_F(DisplayTest, GpsWithoutFixBlinksAndDebugShowsTheBoardValues)
{
    Open(true);
    g_pBbAppInst->gpsExist = 1;
    g_pBbAppInst->gpsFix = 0;
    // "GPS " opens the 25-character right-aligned box at x 684 - 400.
    std::vector<int> lit;
    for (int i = 0; i < 4; ++i) {
        osd_prepare();
        // Columns 284..347 are four 16-pixel cells, the width of "GPS ", and rows 20..51 are one
        // 32-row text line; 25 cells of 16 make the 400 in 684 - 400.
        lit.push_back(Count(284, 20, 348, 52, DVR_COLOR_WHITE));
    }
    // Shown at every other call, whichever phase the blink is in.
    EXPECT_TRUE((lit[0] > 0) != (lit[1] > 0) && lit[0] == lit[2] && lit[1] == lit[3] && lit[0] * lit[1] == 0)
        << lit[0] << " " << lit[1] << " " << lit[2] << " " << lit[3];

    g_pBbAppInst->debugDisplay = 1;
    // Charging is set so the battery line is drawn red.
    g_pBbAppInst->charging = 1;
    std::snprintf(dvr_last_error, DVR_LAST_ERROR_SIZE, "%s", "DvrStart() error!");
    osd_prepare();
    EXPECT_GT(Count(40, 52, 248, 84, DVR_COLOR_GREY), 0) << "MCU version";
    EXPECT_GT(Count(40, 84, 248, 116, DVR_COLOR_RED), 0) << "battery, red while charging";
    EXPECT_GT(Count(40, 212, 684, 244, DVR_COLOR_GREY), 0) << "last failure";
    // No grey in the battery row: while charging, red replaces grey there instead of adding to it.
    EXPECT_EQ(Count(40, 84, 248, 116, DVR_COLOR_GREY), 0);
}

TEST_F(DisplayTest, FrameStampsMatchTheirGoldens)
{
    // Set before any stamp, so the stamps do not depend on the configured frame rate.
    g_DvrCfg.videoFps[0] = 15;
    g_pBbAppInst->gpsExist = 1;
    g_pBbAppInst->gpsFix = 1;
    const int width = 640, height = 360;
    // Both pictures are 8-bit luma filled with 40, the background value Runs8 is given.
    std::vector<std::uint8_t> front(width * height, 40), rear(width * height, 40);
    g_ms = 5000;
    DvrFrameStamp1(front.data(), width, height);
    DvrFrameStamp2(rear.data(), width, height);
    g_ms = 5067;  // the next frames, 67 ms later; the counters say 2
    // Refilled, so the goldens hold only the second stamps and not the first ones drawn under
    // them.
    std::fill(front.begin(), front.end(), 40);
    std::fill(rear.begin(), rear.end(), 40);
    DvrFrameStamp1(front.data(), width, height);
    DvrFrameStamp2(rear.data(), width, height);
    EXPECT_EQ(golden::Check("stamp_ch1", golden::Runs8(front.data(), width, height, 40)), "");
    EXPECT_EQ(golden::Check("stamp_ch2", golden::Runs8(rear.data(), width, height, 40)), "");
    // Only white text on the picture: the background stays.
    EXPECT_EQ(std::count_if(front.begin(), front.end(), [](std::uint8_t v) { return v != 40 && v != 255; }), 0);
}

TEST_F(DisplayTest, OutputsSwitchAndTheTvChangesMode)
{
    hDsp = DvrDisplayInit();
    ASSERT_NE(hDsp, nullptr);
    // The simulator's per-framebuffer state: fb[0] is read for the LCD and fb[1] for the TV.
    SimDisplayShared* sim = SimDisplayState();
    ASSERT_NE(sim, nullptr);
    ASSERT_EQ(DvrDisplayLCDOn(hDsp), 1);
    EXPECT_EQ(sim->fb[0].on, 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(DvrDisplayTVOn(hDsp, 1), 1);
    // Mode 2 while the TV is on in mode 1 turns it off first, which the captured output reports.
    ASSERT_EQ(DvrDisplayTVOn(hDsp, 2), 1);
    // A null handle is refused with 0 and a message.
    EXPECT_EQ(DvrDisplayTVOn(nullptr, 1), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DisplayTVOn tv off for mode change\n"), std::string::npos);
    EXPECT_NE(out.find("DisplayTVOn invalid display handle"), std::string::npos);
    EXPECT_EQ(sim->fb[1].tvMode, 92);
    EXPECT_EQ(sim->fb[1].on, 1);
    int w = 0, h = 0;
    EXPECT_EQ(DvrDisplayGetTVSize(hDsp, &w, &h), 1);
    EXPECT_EQ(h, 576) << "PAL";
    // The key flag and the plane order are cleared by hand, so the checks below show that OSDInit
    // itself sets them.
    sim->fb[0].keyOn = 0;
    std::fill(sim->fb[0].order, sim->fb[0].order + 5, 0);
    ASSERT_EQ(DvrDisplayOSDInit(hDsp), 1);
    EXPECT_EQ(sim->fb[0].keyOn, 1);
    EXPECT_EQ(sim->fb[0].key, 0xF4F9u);
    EXPECT_EQ(sim->fb[0].order[0], 3) << "graphics plane on top";
    ASSERT_EQ(DvrDisplayLCDOff(hDsp, 1), 1);
    ASSERT_EQ(DvrDisplayTVOff(hDsp), 1);
    // LCDOff and TVOff each clear their own plane's on flag.
    EXPECT_EQ(sim->fb[0].on, 0);
    EXPECT_EQ(sim->fb[1].on, 0);
    DvrRect box {0, 0, 10, 10};
    EXPECT_EQ(DvrDisplayOSDBlack(hDsp, &box), 0) << "no output on: nothing to draw into";
}

TEST_F(DisplayTest, ChangeToTvMovesTheWindowsAndClearsTheScreen)
{
    Open(false);
    // Both windows are enabled, so the change has two windows to place.
    g_DvrCfg.displayOn[0] = 1;
    g_DvrCfg.displayOn[1] = 1;
    DvrDisplayParam record {};
    SimDisplayShared* sim = SimDisplayState();
    // The change returns the handle to use from then on, so hDsp is replaced and TearDown
    // deinitialises whichever one it returned.
    hDsp = BboxAppChangeDisplay(hDsp, 0, &record);
    ASSERT_NE(hDsp, nullptr);
    EXPECT_STREQ(g_DvrCfg.displayType, "NTSC");
    EXPECT_STREQ(g_DvrCfg.displayDevice[0], "/dev/fb1");
    EXPECT_EQ(g_DvrCfg.displayWidth[0], 720);
    EXPECT_EQ(g_DvrCfg.displayX[1], 336);
    EXPECT_EQ(g_DvrCfg.displayWidth[1], 360);
    EXPECT_EQ(g_DevWidth, 720);
    EXPECT_EQ(sim->fb[0].on, 0);
    EXPECT_EQ(sim->fb[1].on, 1);
    // Count reads the plane and size set here; Open was not used for the TV, so the fixture is
    // pointed at its 720 x 480 plane by hand.
    m_fb = 1;
    m_width = 720;
    m_height = 480;
    // Every pixel is the key colour: the change cleared the TV screen.
    EXPECT_EQ(Count(0, 0, 720, 480, DVR_COLOR_KEY), 720 * 480);

    // Mode 1 goes back to the LCD: fb0 on, fb1 off, and the second window back at x 240.
    hDsp = BboxAppChangeDisplay(hDsp, 1, &record);
    ASSERT_NE(hDsp, nullptr);
    EXPECT_STREQ(g_DvrCfg.displayDevice[1], "/dev/fb0");
    EXPECT_EQ(g_DvrCfg.displayX[1], 240);
    EXPECT_EQ(sim->fb[0].on, 1);
    EXPECT_EQ(sim->fb[1].on, 0);
    // Restores the configuration defaults that both changes wrote, so later tests see the original
    // values.
    DvrCfgSetDefaults();
}

}  // namespace
