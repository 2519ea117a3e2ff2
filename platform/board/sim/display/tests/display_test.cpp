// Frame buffers, video planes and the compositor of the simulated display.
#include "display_fixture.h"

#include "board_fb.h"
#include "pixels.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The expected colours come from SimYuvToRgb on the same YUV triples the planes receive, so the
// checks follow the converter rather than fixed RGB values.
const std::uint32_t kWhite = 0xFFFFFF;
const std::uint32_t kRed = SimYuvToRgb(81, 90, 240);
const std::uint32_t kBlue = SimYuvToRgb(41, 240, 110);

// The LCD is 480 x 320 at 16 bits, hence a 960-byte line; the TV starts at 480 lines, and PAL
// makes it 720 x 576.
TEST_F(DisplayTest, FrameBuffersReportTheirGeometryAndFollowTheTvMode)
{
    SimFbDevice lcdDev(0), tvDev(1);
    int lcdFd = lcdDev.open("/dev/fb0", O_RDWR), tvFd = tvDev.open("/dev/fb1", O_RDWR);
    ASSERT_GE(lcdFd, 0);
    ASSERT_GE(tvFd, 0);
    fb_var_screeninfo var {};
    fb_fix_screeninfo fix {};
    ASSERT_EQ(lcdDev.ioctl(lcdFd, ZVFB_GET_VSCREENINFO, &var), 0);
    EXPECT_EQ(var.xres, 480u);
    EXPECT_EQ(var.yres, 320u);
    EXPECT_EQ(var.bits_per_pixel, 16u);
    EXPECT_EQ(var.red.offset, 11u);
    ASSERT_EQ(lcdDev.ioctl(lcdFd, ZVFB_GET_FSCREENINFO, &fix), 0);
    EXPECT_EQ(fix.line_length, 960u);
    EXPECT_EQ(fix.smem_len, 480u * 320 * 2);

    ASSERT_EQ(tvDev.ioctl(tvFd, ZVFB_GET_VSCREENINFO, &var), 0);
    EXPECT_EQ(var.yres, 480u);
    int pal = ZVFB_TV_PAL;
    ASSERT_EQ(tvDev.ioctl(tvFd, ZVFB_SET_TV_MODE, &pal), 0);
    ASSERT_EQ(tvDev.ioctl(tvFd, ZVFB_GET_VSCREENINFO, &var), 0);
    EXPECT_EQ(var.xres, 720u);
    EXPECT_EQ(var.yres, 576u);
    // The value itself in place of a pointer is accepted too.
    ASSERT_EQ(tvDev.ioctl(tvFd, ZVFB_SET_TV_MODE, reinterpret_cast<void*>(91)), 0);
    // The small integer goes through IntArgument's below-4096 path, and this query shows the TV
    // back at 480 lines.
    ASSERT_EQ(tvDev.ioctl(tvFd, ZVFB_GET_VSCREENINFO, &var), 0);
    EXPECT_EQ(var.yres, 480u);

    // Each row passes a pointer to its int and expects -1 with that errno; 256 is one past the
    // alpha range, and 0x4601 matches no case, so it gets ENOTTY.
    struct Refused {
        SimFbDevice* dev;
        int fd;
        unsigned long request;
        int value;
        int error;
    } refused[] = {
        {&lcdDev, lcdFd, ZVFB_SET_TV_MODE, 91, EINVAL},   // the LCD has no TV mode
        {&tvDev, tvFd, ZVFB_SET_TV_MODE, 93, EINVAL},
        {&lcdDev, lcdFd, ZVFB_SET_DISPLAY_DEV, 2, EINVAL},
        {&lcdDev, lcdFd, ZVFB_SET_GLOBAL_ALPHA, 256, EINVAL},
        {&lcdDev, lcdFd, 0x4601, 0, ENOTTY},
    };
    for (const Refused& r : refused) {
        int value = r.value;
        errno = 0;
        EXPECT_EQ(r.dev->ioctl(r.fd, r.request, &value), -1) << std::hex << r.request;
        EXPECT_EQ(errno, r.error) << std::hex << r.request;
    }
    ZvFbPlaneOrder twice;
    // The default order is one ValidOrder accepts (see the plane-order test); overwriting one
    // entry with 3 makes plane 3 appear twice.
    twice.planes[1] = 3;
    errno = 0;
    EXPECT_EQ(lcdDev.ioctl(lcdFd, ZVFB_SET_PLANE_ORDER, &twice), -1);
    EXPECT_EQ(errno, EINVAL);
    ::close(lcdFd);
    ::close(tvFd);
}

TEST_F(DisplayTest, MappedGraphicsPlaneIsWhatTheLcdShows)
{
    SimFbDevice dev(0);
    int fd = dev.open("/dev/fb0", O_RDWR);
    ASSERT_GE(fd, 0);
    // SimFbDevice::mmap maps the plane file itself, so the compositor sees these writes.
    void* mapped = dev.mmap(nullptr, 480 * 320 * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* pixels = static_cast<std::uint16_t*>(mapped);
    std::fill(pixels, pixels + 480 * 320, 0x001F);  // blue
    pixels[10 * 480 + 20] = 0xFFFF;
    SimFrame frame = lcd();
    EXPECT_EQ(frame.width, 480);
    EXPECT_EQ(frame.height, 320);
    EXPECT_EQ(at(frame, 20, 10), kWhite);
    // SimRgb565ToRgb widens 5-bit blue 31 to (31 << 3) | (31 >> 2) = 255, so 0x001F shows as
    // 0x0000FF and 0xFFFF shows as white.
    EXPECT_EQ(at(frame, 21, 10), 0x0000FFu);
    ::munmap(mapped, 480 * 320 * 2);
    ::close(fd);
}

TEST_F(DisplayTest, KeyColouredPixelsShowTheVideoPlaneOthersTheGraphics)
{
    fillGraphics(0, ZVFB_KEY_COLOUR);
    SimGraphicsPlane(0)[100 * 480 + 100] = 0xFFFF;
    flatPlane(BOARD_OUTPUT_LCD, 0, 0, 0, 480, 320, 81, 90, 240);
    SimFrame frame = lcd();
    EXPECT_EQ(at(frame, 100, 100), kWhite);
    EXPECT_EQ(at(frame, 101, 100), kRed);
    EXPECT_EQ(at(frame, 0, 0), kRed);
    // Outside every window the key shows black.
    fillGraphics(0, ZVFB_KEY_COLOUR);
    // The second plane's window is off, so it does not cover plane 0, which still shows red at (5,
    // 5).
    int plane = board_vplane_open(BOARD_OUTPUT_LCD, 1);
    board_vplane_set_window(plane, 0, 0, 10, 10, false);
    EXPECT_EQ(at(lcd(), 5, 5), kRed);
}

TEST_F(DisplayTest, WindowsScaleTheirPictureAndClipAtTheEdge)
{
    fillGraphics(0, ZVFB_KEY_COLOUR);
    int plane = flatPlane(BOARD_OUTPUT_LCD, 0, 400, 300, 240, 160, 81, 90, 240);
    SimFrame frame = lcd();
    // The window from (400, 300) runs past the 480 x 320 screen and is clipped: column 399 lies
    // outside it and shows black, and (479, 319) is the last pixel inside it.
    EXPECT_EQ(at(frame, 399, 300), 0u);
    EXPECT_EQ(at(frame, 400, 300), kRed);
    EXPECT_EQ(at(frame, 479, 319), kRed);
    // A picture with two halves keeps them at the window's halves.
    std::vector<std::uint8_t> y(32 * 16), u(16 * 8, 128), v(16 * 8, 128);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 32; ++c)
            y[r * 32 + c] = c < 16 ? 16 : 235;
    ASSERT_EQ(board_vplane_set_window(plane, 0, 0, 480, 320, true), 0);
    ASSERT_EQ(board_vplane_put_i420(plane, y.data(), u.data(), v.data(), 32, 16, 32, 16), 0);
    frame = lcd();
    // The 32-wide picture splits at column 16, which the 480-wide window puts at column 240;
    // SimYuvToRgb(235, 128, 128) gives (219 * 298 + 128) >> 8 = 255 per channel.
    EXPECT_EQ(at(frame, 239, 160), 0u);
    EXPECT_EQ(at(frame, 240, 160), kWhite);
}

TEST_F(DisplayTest, LayerAndPlaneOrderDecideWhatIsOnTop)
{
    fillGraphics(0, ZVFB_KEY_COLOUR);
    SimGraphicsPlane(0)[0] = 0xFFFF;
    int low = flatPlane(BOARD_OUTPUT_LCD, 0, 0, 0, 480, 320, 81, 90, 240);
    int high = flatPlane(BOARD_OUTPUT_LCD, 1, 0, 0, 240, 320, 41, 240, 110);
    SimFrame frame = lcd();
    // The blue plane on layer 1 covers the left half, above the red plane on layer 0.
    EXPECT_EQ(at(frame, 100, 100), kBlue);
    EXPECT_EQ(at(frame, 300, 100), kRed);
    // Moving the red plane to layer 2 puts it above the blue one; turning its window off then
    // shows blue again.
    ASSERT_EQ(board_vplane_set_layer(low, 2), 0);
    EXPECT_EQ(at(lcd(), 100, 100), kRed);
    ASSERT_EQ(board_vplane_set_window(low, 0, 0, 480, 320, false), 0);
    EXPECT_EQ(at(lcd(), 100, 100), kBlue);
    EXPECT_EQ(at(lcd(), 0, 0), kWhite);

    // The graphics plane put at the bottom: the video covers it.
    SimFbDevice dev(0);
    int fd = dev.open("/dev/fb0", O_RDWR);
    ZvFbPlaneOrder graphicsLast;
    int order[5] = {4, 1, 2, 0, 3};
    std::copy(order, order + 5, graphicsLast.planes);
    ASSERT_EQ(dev.ioctl(fd, ZVFB_SET_PLANE_ORDER, &graphicsLast), 0);
    EXPECT_EQ(at(lcd(), 0, 0), kBlue);
    ZvFbPlaneOrder standard;
    ASSERT_EQ(dev.ioctl(fd, ZVFB_SET_PLANE_ORDER, &standard), 0);
    EXPECT_EQ(at(lcd(), 0, 0), kWhite);
    // x = -5000 lies beyond -4096 and a height of 1 << 30 lies beyond 4096, so both windows are
    // refused before the slot is touched.
    EXPECT_EQ(board_vplane_set_window(high, -5000, 0, 10, 10, true), -1);
    EXPECT_EQ(board_vplane_set_window(high, 0, 0, 10, 1 << 30, true), -1);
    board_vplane_close(high);
    // With the red window off and the blue plane closed, nothing covers the key, which shows
    // black.
    EXPECT_EQ(at(lcd(), 100, 100), 0u);
    // A closed plane is no longer this process's to change.
    EXPECT_EQ(board_vplane_set_window(high, 0, 0, 10, 10, true), -1);
    ::close(fd);
}

TEST_F(DisplayTest, DarkLcdShowsBlack)
{
    fillGraphics(0, 0xFFFF);
    // Only the lit case expects white; switching the display off, or making any one of the three
    // inputs false, must leave the pixel black.
    struct Case {
        const char* what;
        SimLcdInputs inputs;
        int displayDev;
    } cases[] = {
        {"lit", {true, true, true}, ZVFB_DISPLAY_ON},
        {"switched off", {true, true, true}, ZVFB_DISPLAY_OFF},
        {"panel asleep", {true, false, true}, ZVFB_DISPLAY_ON},
        {"backlight off", {true, true, false}, ZVFB_DISPLAY_ON},
        {"no power", {false, true, true}, ZVFB_DISPLAY_ON},
    };
    SimFbDevice dev(0);
    int fd = dev.open("/dev/fb0", O_RDWR);
    for (const Case& c : cases) {
        int value = c.displayDev;
        ASSERT_EQ(dev.ioctl(fd, ZVFB_SET_DISPLAY_DEV, &value), 0);
        SimFrame frame = lcd(c.inputs);
        EXPECT_EQ(at(frame, 7, 7), std::string(c.what) == "lit" ? kWhite : 0u) << c.what;
    }
    ::close(fd);
}

TEST_F(DisplayTest, TvShowsOnlyWhileSwitchedOn)
{
    SimFbDevice dev(1);
    int fd = dev.open("/dev/fb1", O_RDWR);
    SimFrame frame;
    // Before the TV is switched on, composing output 1 fails and leaves the frame empty.
    EXPECT_FALSE(m_compositor.compose(1, SimLcdInputs(), &frame));
    EXPECT_TRUE(frame.pixels.empty());
    fillGraphics(1, ZVFB_KEY_COLOUR);
    flatPlane(BOARD_OUTPUT_TV, 0, 0, 0, 720, 480, 81, 90, 240);
    // The value 1, passed in place of a pointer through IntArgument, switches the TV on.
    ASSERT_EQ(dev.ioctl(fd, ZVFB_SET_DISPLAY_DEV, reinterpret_cast<void*>(1)), 0);
    ASSERT_TRUE(m_compositor.compose(1, SimLcdInputs(), &frame));
    EXPECT_EQ(frame.width, 720);
    EXPECT_EQ(frame.height, 480);
    EXPECT_EQ(at(frame, 719, 479), kRed);
    // The LCD does not show the TV's planes.
    EXPECT_EQ(at(lcd(), 5, 5), 0u);
    ASSERT_EQ(dev.ioctl(fd, ZVFB_SET_DISPLAY_DEV, reinterpret_cast<void*>(0)), 0);
    EXPECT_FALSE(m_compositor.compose(1, SimLcdInputs(), &frame));
    ::close(fd);
}

TEST_F(DisplayTest, ChromaKeyAndGlobalAlphaChangeTheBlend)
{
    fillGraphics(0, 0xFFFF);
    SimGraphicsPlane(0)[1] = ZVFB_KEY_COLOUR;
    flatPlane(BOARD_OUTPUT_LCD, 0, 0, 0, 480, 320, 16, 128, 128);  // black video
    SimFbDevice dev(0);
    int fd = dev.open("/dev/fb0", O_RDWR);
    int half = 128;
    ASSERT_EQ(dev.ioctl(fd, ZVFB_SET_GLOBAL_ALPHA, &half), 0);
    // At alpha 128, white graphics over black video gives 0x808080, while the key-coloured pixel
    // at (1, 0) lets the black video through.
    EXPECT_EQ(at(lcd(), 0, 0), 0x808080u);
    EXPECT_EQ(at(lcd(), 1, 0), 0u);
    // A key switched to white makes the white pixels transparent instead.
    ZvFbChromaKey white;
    // Setting only the colour relies on the record's defaults naming the graphics plane and format
    // 0, since the call is accepted.
    white.colour = 0xFFFF;
    ASSERT_EQ(dev.ioctl(fd, ZVFB_SET_CHROMAKEY, &white), 0);
    EXPECT_EQ(at(lcd(), 0, 0), 0u);
    ZvFbChromaKey none;
    // 0x10000 is above 0xFFFF, so keying goes off; with alpha 255 the key-coloured pixel then
    // shows as its own colour.
    none.colour = 0x10000;
    ASSERT_EQ(dev.ioctl(fd, ZVFB_SET_CHROMAKEY, &none), 0);
    int opaque = 255;
    ASSERT_EQ(dev.ioctl(fd, ZVFB_SET_GLOBAL_ALPHA, &opaque), 0);
    EXPECT_EQ(at(lcd(), 1, 0), SimRgb565ToRgb(ZVFB_KEY_COLOUR));
    ZvFbChromaKey wrongPlane;
    wrongPlane.plane = 1;
    EXPECT_EQ(dev.ioctl(fd, ZVFB_SET_CHROMAKEY, &wrongPlane), -1);
    ::close(fd);
}

TEST_F(DisplayTest, UpdateHoldKeepsThePictureUntilReleased)
{
    fillGraphics(0, ZVFB_KEY_COLOUR);
    int plane = flatPlane(BOARD_OUTPUT_LCD, 0, 0, 0, 480, 320, 81, 90, 240);
    EXPECT_EQ(at(lcd(), 5, 5), kRed);
    SimFbDevice dev(0);
    int fd = dev.open("/dev/fb0", O_RDWR);
    // The null-valued argument reads as 0 and holds the picture, so turning the window off changes
    // nothing yet.
    ASSERT_EQ(dev.ioctl(fd, ZVFB_DISPLAY_UPDATE, reinterpret_cast<void*>(0)), 0);
    ASSERT_EQ(board_vplane_set_window(plane, 0, 0, 480, 320, false), 0);
    EXPECT_EQ(at(lcd(), 5, 5), kRed);
    int release = 1;
    ASSERT_EQ(dev.ioctl(fd, ZVFB_DISPLAY_UPDATE, &release), 0);
    EXPECT_EQ(at(lcd(), 5, 5), 0u);
    ::close(fd);
}

TEST_F(DisplayTest, PlanesOfOtherProcessesAreShownAndFreedWhenTheyDie)
{
    fillGraphics(0, ZVFB_KEY_COLOUR);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child takes every slot, one on the LCD and the rest on the TV, and exits 0 only if its
    // open and put succeed and a further open is refused.
    if (child == 0) {
        // Fill every slot, show one, and die without closing.
        int first = board_vplane_open(BOARD_OUTPUT_LCD, 0);
        for (int i = 1; i < kSimPlaneSlots; ++i)
            board_vplane_open(BOARD_OUTPUT_TV, 0);
        board_vplane_set_window(first, 0, 0, 480, 320, true);
        std::vector<std::uint8_t> y(16 * 16, 81), u(8 * 8, 90), v(8 * 8, 240);
        int put = board_vplane_put_i420(first, y.data(), u.data(), v.data(), 16, 16, 16, 8);
        _exit(first >= 0 && put == 0 && board_vplane_open(0, 0) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(at(lcd(), 5, 5), kRed);
    // The dead process's slots are taken over, and another process's plane
    // cannot be changed meanwhile.
    EXPECT_EQ(board_vplane_set_window(0, 0, 0, 1, 1, true), -1);
    // Opening succeeds because board_vplane_open finds a slot whose owner process no longer exists
    // (kill gives ESRCH) and resets it.
    int plane = board_vplane_open(BOARD_OUTPUT_LCD, 0);
    EXPECT_GE(plane, 0);
}

}  // namespace
