// Simulated cameras: frame pacing, the scene and unplugging.
#include "board_camera.h"
#include "camera_state.h"
#include "scene.h"
#include "temp_board.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

TEST(SimCamera, DevicePathsNameTheFrontAndRearCamera)
{
    // Only /dev/video7 is expected to be the front camera; both other numbers shown map to the
    // rear. The bare prefix, trailing characters, a non-video node and a null pointer must each
    // give -1.
    struct {
        const char* path;
        int camera;
    } cases[] = {
        {"/dev/video7", SIM_CAMERA_FRONT}, {"/dev/video1", SIM_CAMERA_REAR}, {"/dev/video9", SIM_CAMERA_REAR},
        {"/dev/video", -1}, {"/dev/video7x", -1}, {"/dev/fb0", -1}, {nullptr, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimCameraForDevice(c.path), c.camera) << (c.path ? c.path : "null");
}

TEST(SimCamera, FramesArriveAtTheConfiguredRateAndSize)
{
    zvtest::TempBoardRoot root;
    int camera = board_camera_open("/dev/video7", 640, 480, 30);
    ASSERT_GE(camera, 0);
    pollfd ready {board_camera_fd(camera), POLLIN, 0};
    // A return of 1 means the camera's descriptor became readable within one second, before
    // anything was read.
    ASSERT_EQ(poll(&ready, 1, 1000), 1);  // the descriptor tells when a frame is due
    BoardFrame frame;
    std::vector<std::uint8_t> previous;
    std::int64_t firstNs = 0, lastNs = 0;
    std::uint64_t lastSequence = 0;
    const int frames = 12;
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(board_camera_read(camera, &frame, 1000), 1);
        EXPECT_EQ(frame.width, 640);
        EXPECT_EQ(frame.height, 480);
        ASSERT_EQ(frame.size, 640u * 480 * 3 / 2);
        if (i == 0)
            firstNs = frame.captureTimeNs;
        else {
            EXPECT_GT(frame.captureTimeNs, lastNs);
            EXPECT_GT(frame.sequence, lastSequence);
            // Each frame must differ in some byte from the one before it, so the previous frame's
            // bytes are kept in a copy of their own for the comparison.
            EXPECT_NE(std::memcmp(previous.data(), frame.data, frame.size), 0) << "frame " << i;
        }
        lastNs = frame.captureTimeNs;
        lastSequence = frame.sequence;
        previous.assign(frame.data, frame.data + frame.size);
    }
    // Paced by the camera, not by the reader: about 33 ms apart.
    double averageMs = (lastNs - firstNs) / 1e6 / (frames - 1);
    // At 30 fps, frames are 1000 / 30 ≈ 33.3 ms apart. Averaged over the 11 intervals, 25 to 50 ms
    // allows for scheduling jitter, but it fails if frames come as fast as the loop reads them.
    EXPECT_GT(averageMs, 25.0);
    EXPECT_LT(averageMs, 50.0);
    board_camera_close(camera);
    // After close, a zero-timeout read on the old handle must return -1.
    EXPECT_EQ(board_camera_read(camera, &frame, 0), -1);
}

TEST(SimCamera, BadRequestsAreRefused)
{
    zvtest::TempBoardRoot root;
    // The refusals are a non-video node, an odd width (I420 needs even dimensions), a zero frame
    // rate and a handle that was never opened.
    EXPECT_EQ(board_camera_open("/dev/fb0", 640, 480, 30), -1);
    EXPECT_EQ(board_camera_open("/dev/video7", 641, 480, 30), -1);
    EXPECT_EQ(board_camera_open("/dev/video7", 640, 480, 0), -1);
    EXPECT_EQ(board_camera_fd(12345), -1);
}

TEST(SimCamera, UnpluggedCameraDeliversNothing)
{
    zvtest::TempBoardRoot root;
    int camera = board_camera_open("/dev/video1", 320, 240, 30);
    ASSERT_GE(camera, 0);
    BoardFrame frame;
    ASSERT_EQ(board_camera_read(camera, &frame, 1000), 1);
    SimCameraSetPlugged(SIM_CAMERA_REAR, false);
    // Unplugging makes the already open handle fail its next read. Opening the same camera again
    // then fails as well.
    EXPECT_EQ(board_camera_read(camera, &frame, 1000), -1);
    EXPECT_EQ(board_camera_open("/dev/video1", 320, 240, 30), -1);
    // The front camera is not affected.
    int front = board_camera_open("/dev/video7", 320, 240, 30);
    ASSERT_GE(front, 0);
    EXPECT_EQ(board_camera_read(front, &frame, 1000), 1);
    SimCameraSetPlugged(SIM_CAMERA_REAR, true);
    // Plugging the camera back in lets the same handle deliver frames again without reopening it.
    EXPECT_EQ(board_camera_read(camera, &frame, 1000), 1);
    board_camera_close(camera);
    board_camera_close(front);
}

// Pixels of the luma plane that differ between two renderings, counted
// outside the clock strip.
int ChangedBelowClock(const SimSceneState& a, const SimSceneState& b, int w, int h)
{
    // One scene object renders both states. Only the luma plane (the first w * h bytes) is
    // compared.
    SimScene scene;
    std::vector<std::uint8_t> fa(w * h * 3 / 2), fb(w * h * 3 / 2);
    scene.render(a, w, h, fa.data());
    scene.render(b, w, h, fb.data());
    int top = 0, bottom = 0;
    SimSceneClockBand(h, &top, &bottom);
    int changed = 0;
    for (int i = 0; i < w * h; ++i)
        changed += (i / w < top || i / w >= bottom) && fa[i] != fb[i];
    return changed;
}

// The recorder stamps the top lines (y 4 to 36) and the bottom line (from
// h - 24) of every frame; the screen shows the OSD in rows at the top and
// the bottom and the second camera in the top right quarter. In front of a
// parked car the scene's clock changes nothing there, at any size.
TEST(SimScene, TheClockLeavesStampsOsdAndSecondCameraClear)
{
    for (const auto& size : {std::make_pair(1920, 1080), std::make_pair(640, 480), std::make_pair(720, 480),
             std::make_pair(320, 240)}) {
        const int w = size.first, h = size.second;
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        SimSceneState parked;
        parked.driving = false;
        // Parked and with no walking figure, the two renderings 1.458 s apart should differ only
        // where the clock is drawn.
        parked.timeNs = 7123000000;
        SimSceneState later = parked;
        later.timeNs += 1458000000;
        later.sequence = 44;
        SimScene scene;
        std::vector<std::uint8_t> a(w * h * 3 / 2), b(w * h * 3 / 2);
        scene.render(parked, w, h, a.data());
        scene.render(later, w, h, b.data());
        int first = -1, last = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (a[y * w + x] != b[y * w + x]) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
        ASSERT_GE(first, 0) << "the clock changes";
        // The changed rows must lie within (h / 2, h * 6 / 10). For 480 rows that is after row 240
        // and before 288; for 1080 rows, after 540 and before 648.
        EXPECT_GT(first, h / 2) << "below the OSD's top rows and the second camera";
        EXPECT_LT(last, h * 6 / 10) << "above the OSD's bottom rows and the bottom stamp";
    }
}

TEST(SimScene, ParkedCarSeesAStillRoadUnlessSomeoneMoves)
{
    const int w = 320, h = 240;
    SimSceneState parked;
    parked.driving = false;
    parked.timeNs = 5000000000;
    SimSceneState later = parked;
    later.timeNs += 700000000;
    later.sequence = 21;
    // With no motion, a parked frame 0.7 s later has no changed luma pixel outside the clock
    // strip.
    EXPECT_EQ(ChangedBelowClock(parked, later, w, h), 0);

    SimSceneState walking = parked, walkingLater = later;
    walking.motion = walkingLater.motion = true;
    // For 320x240, w * h / 50 is 1536 pixels. The figure must change more than that between its
    // two moments, and also against the empty scene.
    EXPECT_GT(ChangedBelowClock(walking, walkingLater, w, h), w * h / 50);
    EXPECT_GT(ChangedBelowClock(parked, walking, w, h), w * h / 50);

    SimSceneState driving = parked, drivingLater = later;
    driving.driving = drivingLater.driving = true;
    // A driving road must change more than w * h / 100, which is 768 pixels here, between the two
    // moments.
    EXPECT_GT(ChangedBelowClock(driving, drivingLater, w, h), w * h / 100);
}

TEST(SimScene, SameMomentGivesTheSamePictureAndNightIsDarker)
{
    const int w = 160, h = 120;
    SimSceneState state;
    state.timeNs = 123456789012;
    // Two separate scene objects give byte-identical frames for one state, so the picture depends
    // on the state alone and not on the object.
    SimScene one, two;
    std::vector<std::uint8_t> a(w * h * 3 / 2), b(w * h * 3 / 2);
    one.render(state, w, h, a.data());
    two.render(state, w, h, b.data());
    EXPECT_EQ(a, b);
    state.night = true;
    two.render(state, w, h, b.data());
    long day = 0, night = 0;
    for (int i = 0; i < w * h; ++i) {
        day += a[i];
        night += b[i];
    }
    // The night frame's total luma must be less than half the day frame's.
    EXPECT_LT(night * 2, day);
}

}  // namespace

namespace {

TEST(SimCamera, RecordedSourceReplacesTheSceneWhenItFits)
{
    zvtest::TempBoardRoot root;
    // A 32x16 I420 frame is 768 bytes. The file holds three such frames, filled with 10, 11 and
    // 12.
    const int w = 32, h = 16, frameBytes = w * h * 3 / 2;
    std::string frames;
    for (int f = 0; f < 3; ++f)
        frames += std::string(frameBytes, char(10 + f));
    zvtest::WriteFile(root.host(SimCameraSourcePath(SIM_CAMERA_REAR)), frames);
    int camera = board_camera_open("/dev/video1", w, h, 60);
    ASSERT_GE(camera, 0);
    BoardFrame frame;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(board_camera_read(camera, &frame, 1000), 1);
        // The frame with sequence s is expected to be file frame s % 3. Its first and last bytes
        // are checked for that frame's fill value.
        int expected = 10 + int(frame.sequence % 3);
        EXPECT_EQ(frame.data[0], expected);
        EXPECT_EQ(frame.data[frameBytes - 1], expected);
    }
    board_camera_close(camera);
    // A file of another frame size leaves the scene in place.
    camera = board_camera_open("/dev/video1", 64, 32, 60);
    ASSERT_GE(camera, 0);
    ASSERT_EQ(board_camera_read(camera, &frame, 1000), 1);
    // At 64x32 the file's 768-byte frames do not fit, so the scene is drawn. Byte 64 * 31 = 1984
    // starts the last luma row and must not hold the fill value.
    EXPECT_NE(frame.data[64 * 31], 10 + int(frame.sequence % 3));
    board_camera_close(camera);
}

}  // namespace
