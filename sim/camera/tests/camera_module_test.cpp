// The simulator's camera commands.
#include "sim_camera.h"

#include "board.h"
#include "board_camera.h"
#include "camera_state.h"
#include "fake_registry.h"
#include "temp_board.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

namespace {

class CameraModuleTest : public testing::Test {
protected:
    CameraModuleTest()
    {
        // Each test gets a fresh FakeRegistry. Keys are recorded in m_keys as (code, value) pairs
        // instead of being injected.
        SimCameraRegister(m_registry, [this](int code, int value) { m_keys.emplace_back(code, value); });
    }
    // The rear video decoder's status, read as the UI reads it.
    std::string rearStatus()
    {
        // The status is read through board_open as the UI does, up to 15 bytes. An empty string
        // means the file could not be opened or held nothing.
        int fd = board_open("/proc/tw9900_cif1", O_RDONLY);
        char text[16] = {};
        ssize_t got = fd >= 0 ? board_read(fd, text, sizeof text - 1) : -1;
        if (fd >= 0)
            board_close(fd);
        return got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
    }

    zvtest::TempBoardRoot m_root;
    FakeRegistry m_registry;
    std::vector<std::pair<int, int>> m_keys;
};

TEST_F(CameraModuleTest, UnpluggingStopsFramesAndSendsTheNoticeKey)
{
    // The module registers exactly one service, the CameraService.
    ASSERT_EQ(m_registry.services.size(), 1u);
    SimCameraSetPlugged(SIM_CAMERA_FRONT, false);  // left so by an earlier run
    // start must plug the front camera back in, so the first read below succeeds.
    ASSERT_TRUE(m_registry.services[0]->start());
    EXPECT_EQ(rearStatus(), "68\n");
    int front = board_camera_open("/dev/video7", 320, 240, 30);
    ASSERT_GE(front, 0);
    BoardFrame frame;
    ASSERT_EQ(board_camera_read(front, &frame, 1000), 1);

    ASSERT_TRUE(m_registry.run("cam", {"unplug", "front"}).ok);
    // A read on the open descriptor fails with -1 once the camera is unplugged.
    EXPECT_EQ(board_camera_read(front, &frame, 1000), -1);
    EXPECT_EQ(m_keys, (std::vector<std::pair<int, int>>{{183, 1}, {183, 0}}));
    // Pulling a camera that is already out sends nothing more.
    ASSERT_TRUE(m_registry.run("cam", {"unplug", "front"}).ok);
    EXPECT_EQ(m_keys.size(), 2u);

    m_keys.clear();
    ASSERT_TRUE(m_registry.run("cam", {"unplug", "rear"}).ok);
    EXPECT_EQ(m_keys, (std::vector<std::pair<int, int>>{{206, 1}, {206, 0}}));
    // The rear status changes while the rear camera is out and returns to the power-on text once
    // it is plugged in again.
    EXPECT_EQ(rearStatus(), "E8\n");
    ASSERT_TRUE(m_registry.run("cam", {"plug", "rear"}).ok);
    EXPECT_EQ(rearStatus(), "68\n");
    ASSERT_TRUE(m_registry.run("cam", {"plug", "front"}).ok);
    // The same descriptor reads frames again after the camera is plugged in; it is not reopened.
    EXPECT_EQ(board_camera_read(front, &frame, 1000), 1);
    board_camera_close(front);
}

TEST_F(CameraModuleTest, CommandsChangeTheSharedWorldAndRefuseBadWords)
{
    ASSERT_TRUE(m_registry.run("motion", {"on"}).ok);
    EXPECT_TRUE(SimCameraMotion());
    ASSERT_TRUE(m_registry.run("motion", {"off"}).ok);
    EXPECT_FALSE(SimCameraMotion());
    ASSERT_TRUE(m_registry.run("scene", {"night"}).ok);
    EXPECT_TRUE(SimCameraNight());
    // Each case has a wrong count or a wrong word. Each one must fail with a usage text and send
    // no key.
    for (auto bad : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"motion", {}}, {"motion", {"maybe"}}, {"cam", {"unplug"}}, {"cam", {"pull", "front"}},
             {"cam", {"unplug", "side"}}, {"scene", {"dusk"}}, {"camsource", {"front"}},
             {"camsource", {"side", "scene"}}}) {
        SimCommandResult result = m_registry.run(bad.first, bad.second);
        EXPECT_FALSE(result.ok) << bad.first;
        EXPECT_NE(result.text.find("usage"), std::string::npos);
    }
    EXPECT_TRUE(m_keys.empty());
}

}  // namespace

namespace {

TEST_F(CameraModuleTest, SourceFileIsShownInPlaceOfTheScene)
{
    std::string file = m_root.path() + "/drive.i420";
    // 32 * 16 * 3 / 2 = 768 bytes: one I420 frame of 32 x 16 (512 Y, 128 U, 128 V), every byte 42.
    zvtest::WriteFile(file, std::string(32 * 16 * 3 / 2, char(42)));
    ASSERT_TRUE(m_registry.run("camsource", {"front", file}).ok);
    // The camera is opened after camsource because a new source takes effect when the camera is
    // opened.
    int camera = board_camera_open("/dev/video7", 32, 16, 60);
    ASSERT_GE(camera, 0);
    BoardFrame frame;
    ASSERT_EQ(board_camera_read(camera, &frame, 1000), 1);
    EXPECT_EQ(frame.data[0], 42);
    board_camera_close(camera);
    // A missing file is refused; the source set just before it is not disturbed.
    EXPECT_FALSE(m_registry.run("camsource", {"front", m_root.path() + "/missing.i420"}).ok);
    ASSERT_TRUE(m_registry.run("camsource", {"front", "scene"}).ok);
    camera = board_camera_open("/dev/video7", 32, 16, 60);
    ASSERT_EQ(board_camera_read(camera, &frame, 1000), 1);
    // After "scene", the first byte no longer comes from the file.
    EXPECT_NE(frame.data[0], 42);
    board_camera_close(camera);
}


// The frames file is the world's: a host file outside the board root works,
// and again the next time; what cannot be a source is an error.
TEST_F(CameraModuleTest, HostFilesOutsideTheRootAreShownAndRefusedSourcesAreErrors)
{
    zvtest::TempBoardRoot host;  // a folder of the PC, outside the board
    m_root.select();
    const int bytes = 32 * 16 * 3 / 2;
    zvtest::WriteFile(host.host("/a.i420"), std::string(bytes, char(77)));
    zvtest::WriteFile(host.host("/b.i420"), std::string(bytes, char(91)));
    BoardFrame frame;
    // Each file replaces the previous source, and the camera is reopened each time to pick it up.
    for (auto [file, value] : {std::pair<std::string, int> {host.host("/a.i420"), 77}, {host.host("/b.i420"), 91}}) {
        SimCommandResult result = m_registry.run("camsource", {"rear", file});
        ASSERT_TRUE(result.ok) << result.text;
        int camera = board_camera_open("/dev/video1", 32, 16, 60);
        ASSERT_GE(camera, 0);
        ASSERT_EQ(board_camera_read(camera, &frame, 1000), 1);
        EXPECT_EQ(frame.data[0], value) << file;
        board_camera_close(camera);
    }
    ASSERT_EQ(mkfifo(host.host("/fifo.i420").c_str(), 0644), 0);
    zvtest::WriteFile(host.host("/empty.i420"), "");
    // A FIFO, an empty file, a folder and a missing file: each one must be refused.
    for (const std::string& bad : {host.host("/fifo.i420"), host.host("/empty.i420"), host.path(), host.host("/none.i420")})
        EXPECT_FALSE(m_registry.run("camsource", {"rear", bad}).ok) << bad;
    // The last good source stays.
    int camera = board_camera_open("/dev/video1", 32, 16, 60);
    ASSERT_EQ(board_camera_read(camera, &frame, 1000), 1);
    // After the refusals, the last good source (the file of 91s) is still shown.
    EXPECT_EQ(frame.data[0], 91);
    board_camera_close(camera);
    EXPECT_TRUE(m_registry.run("camsource", {"rear", "scene"}).ok);
}

}  // namespace
