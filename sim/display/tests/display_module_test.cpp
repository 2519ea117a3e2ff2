// The simulator's display module: screenshots and its service.
#include "display_fixture.h"

#include "board_fb.h"
#include "fake_registry.h"
#include "png_file.h"
#include "sim_display.h"
#include "viewer.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using DisplayModuleTest = DisplayTest;

TEST_F(DisplayModuleTest, ScreenshotIsTheComposedFrame)
{
    FakeRegistry registry;
    SimDisplayRegister(registry, SimDisplayOptions{true, 1});
    ASSERT_EQ(registry.services.size(), 1u);
    // An earlier run left the LCD switched off: power-on lights it again.
    SimFbDevice lcdDev(0);
    int lcdFd = lcdDev.open("/dev/fb0", O_RDWR);
    ASSERT_EQ(lcdDev.ioctl(lcdFd, ZVFB_SET_DISPLAY_DEV, reinterpret_cast<void*>(0)), 0);
    ::close(lcdFd);
    ASSERT_TRUE(registry.services[0]->start());
    EXPECT_EQ(SimDisplayState()->fb[0].on, 1);

    fillGraphics(0, ZVFB_KEY_COLOUR);
    for (int i = 0; i < 480 * 40; ++i)
        SimGraphicsPlane(0)[i] = static_cast<std::uint16_t>(i * 7);
    flatPlane(BOARD_OUTPUT_LCD, 0, 100, 50, 240, 160, 81, 90, 240);
    std::string file = m_root.path() + "/lcd.png";
    SimCommandResult result = registry.run("screenshot", {"lcd", file});
    ASSERT_TRUE(result.ok) << result.text;
    SimFrame shot, composed;
    ASSERT_TRUE(SimReadPng(file, &shot));
    ASSERT_TRUE(m_compositor.compose(0, SimReadLcdInputs(), &composed));
    EXPECT_EQ(shot.width, 480);
    EXPECT_EQ(shot.height, 320);
    EXPECT_TRUE(shot.pixels == composed.pixels);

    // The TV output shows nothing until it is switched on.
    EXPECT_FALSE(registry.run("screenshot", {"tv", m_root.path() + "/tv.png"}).ok);
    SimFbDevice tv(1);
    int fd = tv.open("/dev/fb1", O_RDWR);
    ASSERT_EQ(tv.ioctl(fd, ZVFB_SET_DISPLAY_DEV, reinterpret_cast<void*>(1)), 0);
    ASSERT_TRUE(registry.run("screenshot", {"tv", m_root.path() + "/tv.png"}).ok);
    ASSERT_TRUE(SimReadPng(m_root.path() + "/tv.png", &shot));
    EXPECT_EQ(shot.width, 720);
    EXPECT_EQ(shot.height, 480);
    ::close(fd);

    EXPECT_FALSE(registry.run("screenshot", {"hdmi", file}).ok);
    EXPECT_FALSE(registry.run("screenshot", {"lcd"}).ok);
    EXPECT_FALSE(registry.run("screenshot", {"lcd", m_root.path() + "/no/such/dir/x.png"}).ok);
    registry.services[0]->stop();
}

}  // namespace

namespace {

TEST_F(DisplayModuleTest, ViewerRunsOnAWindowlessVideoDriver)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    fillGraphics(0, 0xFFFF);
    SimViewer viewer(2);
    ASSERT_TRUE(viewer.start());
    usleep(100000);
    viewer.stop();
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace

// With no window manager the window stays where it is made: centred, but
// a window wider or taller than the display starts at its edge, so the
// LCD's left part is on the screen.
TEST(ViewerPlace, CentredButNeverPastTheDisplaysEdge)
{
    struct Case {
        int start, size, window, expected;
    } cases[] = {
        {0, 1920, 1240, 340},
        {0, 1176, 1240, 0},   // SDL's centring gives -32
        {0, 1240, 1240, 0},
        {1920, 1024, 1240, 1920},  // a second display to the right
        {0, 600, 356, 122},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimViewerPlace(c.start, c.size, c.window), c.expected) << c.start << " " << c.size << " " << c.window;
}
