// Playing recordings on the simulated board: the video planes, the sound
// card, track selection and counting, the controls, end of stream, and the
// files a driver may find on the card.
#include "player_fixture.h"
#include "zvmp_priv.h"

#include "zvbb_msg.h"

#include "frame_source.h"
#include "zvbbipc.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace playertest {
namespace {

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Both camera tracks in their windows, the sound on the board's card, and
// the end of the stream reported once; stop takes the pictures away.
TEST_F(PlayerTest, OurRecordingPlaysBothTracksAndItsSoundToTheEnd)
{
    std::string path = OnCard(GetRecordings().engine, "NORMAL/rec.avi");
    ASSERT_TRUE(Play(path, 3, true));
    Message playing;
    ASSERT_TRUE(WaitMessage(ZVMP_MSG_PLAYING, 1000, &playing));
    EXPECT_EQ(playing.Int(), 2);

    PlaneView front = Plane(0, 0), rear = Plane(240, 0);
    ASSERT_TRUE(front.found);
    ASSERT_TRUE(rear.found);
    EXPECT_EQ(front.width, 480);
    EXPECT_EQ(rear.width, 240);
    EXPECT_GT(rear.layer, front.layer) << "the small window lies on top";
    // The pictures move in both windows.
    ASSERT_TRUE(WaitUntil([&] {
        PlaneView f = Plane(0, 0), r = Plane(240, 0);
        return f.pictures >= front.pictures + 5 && r.pictures >= rear.pictures + 5 && f.luma != front.luma
            && r.luma != rear.luma;
    }, 3000));
    int length = 0;
    ASSERT_TRUE(ZVMP_GetStreamLen(m_mp, &length));
    EXPECT_GE(length, 3300);
    EXPECT_LE(length, 4100);

    ASSERT_TRUE(WaitMessage(ZVMP_MSG_EOS, 10000));
    EXPECT_GT(SoundPlayed(), std::size_t(16000 * 2 * 2)) << "about 3 s of 16 kHz sound reach ALSA";
    Sleep(100);
    EXPECT_FALSE(HasMessage(ZVMP_MSG_EOS)) << "end of stream is reported once";
    ASSERT_TRUE(ZVMP_Stop(m_mp));
    EXPECT_TRUE(WaitMessage(ZVMP_MSG_STOPPED, 100));
    EXPECT_EQ(OpenPlanes(), 0);
}

// Track mask 0 counts: two tracks are reported and not played; a file with
// one track is played at once.
TEST_F(PlayerTest, TrackCountingPlaysASingleTrackAtOnce)
{
    std::string two = OnCard(GetRecordings().engine, "NORMAL/two.avi");
    ASSERT_TRUE(Play(two, 0, true));
    Message count;
    ASSERT_TRUE(WaitMessage(ZVMP_MSG_TRACK_COUNT, 100, &count));
    EXPECT_EQ(count.Int(), 2);
    Sleep(200);
    EXPECT_FALSE(HasMessage(ZVMP_MSG_PLAYING));
    EXPECT_EQ(OpenPlanes(), 0);
    ZVMP_Stop(m_mp);

    std::string one = OnCard(GetRecordings().single, "single.avi");
    ASSERT_TRUE(Play(one, 0, true));
    ASSERT_TRUE(WaitMessage(ZVMP_MSG_TRACK_COUNT, 100, &count));
    EXPECT_EQ(count.Int(), 1);
    Message playing;
    ASSERT_TRUE(WaitMessage(ZVMP_MSG_PLAYING, 100, &playing));
    EXPECT_EQ(playing.Int(), 1);
    EXPECT_TRUE(WaitUntil([&] { return Plane(0, 0).pictures > 3; }, 2000));
    EXPECT_FALSE(Plane(240, 0).found) << "the second window is not used";
    GstElement* sound = gst_bin_get_by_name(GST_BIN(m_mp->gst.pipeline), "audio sink");
    EXPECT_EQ(sound, nullptr) << "a file without sound has no sound chain";
    if (sound)
        gst_object_unref(sound);
}

// A JPEG still is shown in window 0 and stays.
TEST_F(PlayerTest, AStillPictureIsShown)
{
    ASSERT_TRUE(Play(OnCard(GetRecordings().still, "CAPTURE/still.jpg"), 1, false));
    ASSERT_TRUE(WaitUntil([&] { return Plane(0, 0).pictures >= 1; }, 2000));
    PlaneView shown = Plane(0, 0);
    EXPECT_TRUE(shown.on);
    int distinct = 0;
    for (std::size_t i = 1; i < shown.luma.size(); ++i)
        distinct += shown.luma[i] != shown.luma[i - 1];
    EXPECT_GT(distinct, 10) << "the picture's bars, not a blank";
    Sleep(300);
    EXPECT_FALSE(HasMessage(ZVMP_MSG_EOS));
    EXPECT_TRUE(Plane(0, 0).found);
}

// Switching tracks: each mask shows its own camera; asking a one-track file
// for its second track fails, so the UI can fall back to the first.
TEST_F(PlayerTest, SwitchingTracksShowsTheOtherCamera)
{
    std::string path = OnCard(GetRecordings().engine, "NORMAL/rec.avi");
    std::vector<std::uint8_t> shown[2];
    for (unsigned mask : {1u, 2u}) {
        ASSERT_TRUE(Play(path, mask, false)) << mask;
        Message playing;
        ASSERT_TRUE(WaitMessage(ZVMP_MSG_PLAYING, 100, &playing));
        EXPECT_EQ(playing.Int(), 1);
        ASSERT_TRUE(ZVMP_Pause(m_mp));
        ASSERT_TRUE(ZVMP_Seek(m_mp, 0, 0));
        Settle();
        ASSERT_TRUE(WaitUntil([&] { return Plane(0, 0).pictures > 0; }, 1000));
        shown[mask - 1] = Plane(0, 0).luma;
        ASSERT_TRUE(ZVMP_Stop(m_mp));
    }
    EXPECT_NE(shown[0], shown[1]) << "front and rear cameras differ";

    std::string one = OnCard(GetRecordings().single, "single.avi");
    EXPECT_FALSE(Play(one, 2, false));
    EXPECT_FALSE(HasMessage(ZVMP_MSG_PLAYING));
    EXPECT_EQ(OpenPlanes(), 0);
}

}  // namespace
}  // namespace playertest

namespace playertest {
namespace {

// Frame number of the numbered test pattern in the frame track 0 shows now
// (through a full-size frame request, as the magnifier reads frames).
long ShownFrameNumber(PlayerTest* t)
{
    ZVMPFrameRequestParam r{};
    r.dispWidth = 480;
    r.dispHeight = 320;
    r.x = 240;
    r.y = 160;
    r.width = 160;
    r.height = 120;
    r.zoom = 0;
    r.format = ZVMP_FRAME_YUV420;
    t->ClearMessages();
    if (!ZVMP_RequestFrameData(t->m_mp, &r))
        return -2;
    Message done;
    if (!t->WaitMessage(ZVMP_MSG_FRAME_DONE, 100, &done))
        return -3;
    void* address = nullptr;
    ZVBBShmHandle shm = ZVBBShmCreate(ZVBB_KEY_FRAME_SHM, r.size, &address);
    long number = shm ? zvdvr::ReadTestPatternNumber(static_cast<std::uint8_t*>(address), r.width, 120) : -4;
    if (shm)
        ZVBBShmDestroy(shm);
    return number;
}

// Where each seek mode lands in a 10 s stream played at 4 s.
TEST(SeekTarget, ModesAndTheirLimits)
{
    struct Case {
        int mode, value;
        bool ok;
        int target;
    } cases[] = {
        {0, 2500, true, 2500}, {0, 10001, true, 9500}, {0, -1, true, 0},
        {1, 3000, true, 7000}, {1, 7000, true, 9500}, {1, -5000, true, 0},
        {2, 50, true, 5000}, {2, 99, true, 9900}, {2, 100, true, 9900}, {2, 150, true, 9900}, {2, -3, true, 0},
        {3, 50, false, -1}, {7, 50, false, -1}, {-1, 50, false, -1},
    };
    for (const Case& c : cases) {
        int target = -1;
        EXPECT_EQ(mpgst_seek_target(c.mode, c.value, 10000, 4000, &target), c.ok) << c.mode << " " << c.value;
        EXPECT_EQ(target, c.target) << c.mode << " " << c.value;
    }
}

// Pause holds the picture, resume moves it again; a seek to the middle
// shows the key frame at or before the target; relative seeks stop at the
// ends; short files cannot seek.
TEST_F(PlayerTest, PauseResumeAndSeek)
{
    std::string path = OnCard(GetRecordings().engine, "NORMAL/rec.avi");
    ASSERT_TRUE(Play(path, 1, false));
    ASSERT_TRUE(WaitUntil([&] { return Plane(0, 0).pictures >= 3; }, 2000));
    ASSERT_TRUE(ZVMP_Pause(m_mp));
    std::uint64_t held = Plane(0, 0).pictures;
    Sleep(300);
    EXPECT_EQ(Plane(0, 0).pictures, held) << "paused: no new pictures";
    ASSERT_TRUE(ZVMP_Resume(m_mp));
    EXPECT_TRUE(WaitUntil([&] { return Plane(0, 0).pictures >= held + 3; }, 2000));

    ASSERT_TRUE(ZVMP_Pause(m_mp));
    ASSERT_TRUE(ZVMP_Seek(m_mp, 0, 0));
    Settle();
    long first = ShownFrameNumber(this);
    ASSERT_GE(first, 0);
    // 1.7 s in: key frames come once a second (15 frames), so the picture
    // is the key frame at 1 s.
    ASSERT_TRUE(ZVMP_Seek(m_mp, 0, 1700));
    Settle();
    EXPECT_EQ(ShownFrameNumber(this), first + 15);
    int pos = Position();
    EXPECT_GE(pos, 950);
    EXPECT_LE(pos, 1100);
    // Paused before the seek, paused after it.
    held = Plane(0, 0).pictures;
    Sleep(200);
    EXPECT_EQ(Plane(0, 0).pictures, held);

    int length = 0;
    ASSERT_TRUE(ZVMP_GetStreamLen(m_mp, &length));
    // Before the start: 0. Past the end: 500 ms before it (a key frame at
    // or before that). 150 % is 99 %.
    ASSERT_TRUE(ZVMP_Seek(m_mp, 1, -10000));
    Settle();
    EXPECT_EQ(ShownFrameNumber(this), first);
    ASSERT_TRUE(ZVMP_Seek(m_mp, 1, 60000));
    Settle();
    long nearEnd = ShownFrameNumber(this);
    EXPECT_EQ((nearEnd - first) % 15, 0);
    EXPECT_EQ(nearEnd - first, (length - 500) / 1000 * 15);
    ASSERT_TRUE(ZVMP_Seek(m_mp, 0, 0));
    Settle();
    ASSERT_TRUE(ZVMP_Seek(m_mp, 2, 150));
    Settle();
    EXPECT_EQ(ShownFrameNumber(this), first + long(float(length) * 0.99f) / 1000 * 15);
    // A mode the player does not know moves nothing.
    ASSERT_TRUE(ZVMP_Seek(m_mp, 0, 0));
    Settle();
    EXPECT_FALSE(ZVMP_Seek(m_mp, 7, 50));
    Settle();
    EXPECT_EQ(ShownFrameNumber(this), first);
    ZVMP_Stop(m_mp);

    std::string shortFile = OnCard(GetRecordings().shortAvi, "short.avi");
    ASSERT_TRUE(Play(shortFile, 1, false));
    EXPECT_FALSE(ZVMP_Seek(m_mp, 0, 500));
}

// Fast forward steps a second at a time, muted; rewind goes back to the
// start and stops there; the sound comes back afterwards.
TEST_F(PlayerTest, FastForwardAndRewindStepBySeconds)
{
    ZVMPGstSetTrickInterval(60);
    std::string path = OnCard(GetRecordings().engine, "NORMAL/rec.avi");
    ASSERT_TRUE(Play(path, 1, false));
    GstElement* volume = gst_bin_get_by_name(GST_BIN(m_mp->gst.pipeline), "audio volume");
    ASSERT_NE(volume, nullptr);
    auto level = [&] {
        double v = -1;
        g_object_get(volume, "volume", &v, nullptr);
        return v;
    };
    ASSERT_TRUE(ZVMP_FF(m_mp, 1));
    EXPECT_TRUE(WaitUntil([&] { return level() == 0.0; }, 500)) << "muted while fast forwarding";
    EXPECT_TRUE(WaitUntil([&] { return Position() >= 2000; }, 5000));
    ASSERT_TRUE(ZVMP_Rewind(m_mp, 1));
    EXPECT_TRUE(WaitUntil([&] { return Position() < 500; }, 8000));
    ASSERT_TRUE(ZVMP_Rewind(m_mp, 0));
    EXPECT_EQ(level(), 1.0);
    gst_object_unref(volume);
    // Playing again from the start.
    int from = Position();
    EXPECT_TRUE(WaitUntil([&] { return Position() > from + 300; }, 2000));
    ZVMP_Stop(m_mp);
    EXPECT_FALSE(ZVMP_FF(m_mp, 1)) << "nothing to fast forward without a pipeline";
}

// What a driver may find on the card: the other muxers' files play to
// their end; a file cut by a power cut plays what it holds and ends, before
// and after the recorder's repair; things that are no recording fail at
// once.
TEST_F(PlayerTest, FilesOnTheCardPlayWhatTheyHoldAndEnd)
{
    const Recordings& r = GetRecordings();
    struct Case {
        std::string file;
        unsigned mask;
        bool sound;
    } playable[] = {{r.mp4, 1, false}, {r.aacMp4, 1, true}, {r.cut, 3, true}, {r.repaired, 3, true},
        {r.single, 1, false}};
    for (const Case& c : playable) {
        SCOPED_TRACE(c.file);
        ClearMessages();
        std::size_t soundBefore = SoundPlayed();
        ASSERT_TRUE(Play(OnCard(c.file, "file.avi"), c.mask, c.mask == 3));
        EXPECT_TRUE(WaitUntil([&] { return Plane(0, 0).pictures >= 5; }, 2000));
        EXPECT_TRUE(WaitMessage(ZVMP_MSG_EOS, 10000));
        ZVMP_Stop(m_mp);
        if (c.sound) {
            EXPECT_GT(SoundPlayed(), soundBefore + 16000) << "the sound reached ALSA";
        }
    }
    for (const std::string& bad : {r.zeros, r.text}) {
        SCOPED_TRACE(bad);
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Play(OnCard(bad, "bad.avi"), 1, false));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    std::filesystem::create_directories(m_root.host("/mnt/mmc/folder.avi"));
    EXPECT_FALSE(Play("/mnt/mmc/folder.avi", 1, false));
    EXPECT_FALSE(Play("/mnt/mmc/missing.avi", 1, false));
    EXPECT_EQ(OpenPlanes(), 0);
    EXPECT_FALSE(HasMessage(ZVMP_MSG_PLAYING));
}

}  // namespace
}  // namespace playertest
