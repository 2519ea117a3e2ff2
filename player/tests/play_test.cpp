// Playing recordings on the simulated board: the video planes, the sound
// card, track selection and counting, the controls, end of stream, and the
// files a driver may find on the card.
#include "player_fixture.h"

#include "zvbb_msg.h"

#include <chrono>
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

    ASSERT_TRUE(WaitMessage(ZVMP_MSG_EOS, 5000));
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
