// Where files are cut: at their nominal times, within one frame, whatever
// the file length, key-frame interval or event length (values chosen off the
// encoder's own key-frame grid, where a missing forced key frame shows).
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace enginetest;

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct CutCase {
    int infMs;
    int intraMs;
};

class EngineCutTest : public EngineTest, public ::testing::WithParamInterface<CutCase> {};

}  // namespace

// Every whole continuous file holds its length's worth of frames, the files
// follow each other frame by frame, and none is removed as empty.
TEST_P(EngineCutTest, ContinuousFilesHaveTheirNominalLength)
{
    const CutCase c = GetParam();
    m_rec.infRecMs = c.infMs;
    for (int ch = 0; ch < 2; ++ch)
        m_media.channel[ch].intra = c.intraMs;
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitDone(INF, 3, 12000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    std::vector<std::string> named = Named(INF), done = Done(INF);
    ASSERT_EQ(named, done) << "a file was removed as empty";
    const double expected = c.infMs * 15.0 / 1000.0;
    std::vector<long> last(2, -1);
    for (std::size_t f = 0; f < done.size(); ++f) {
        auto numbers = DecodeFrameNumbers(Host(done[f]), 2);
        ASSERT_EQ(numbers.size(), 2u) << done[f];
        for (int v = 0; v < 2; ++v) {
            ASSERT_FALSE(numbers[v].empty()) << done[f];
            if (last[v] >= 0) {
                EXPECT_EQ(numbers[v].front(), last[v] + 1) << done[f] << " track " << v;
            }
            last[v] = numbers[v].back();
            // The last file ends with the stop.
            if (f + 1 < done.size()) {
                // The first file starts with the first frame (number 0).
                EXPECT_NEAR(double(numbers[v].back() + 1), expected * (f + 1), 1.0) << done[f] << " track " << v;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OffTheKeyGrid, EngineCutTest,
    ::testing::Values(CutCase{1300, 1000}, CutCase{1000, 2000}, CutCase{1700, 700}),
    [](const ::testing::TestParamInfo<CutCase>& info) {
        return "inf" + std::to_string(info.param.infMs) + "_intra" + std::to_string(info.param.intraMs);
    });

// An event file during continuous recording ends its event length after the
// call, not at the encoder's next key frame.
TEST_F(EngineTest, EventFileEndsItsLengthAfterTheCall)
{
    m_rec.infRecMs = 10000;
    m_rec.evtPreMs = 0;
    m_rec.evtRecMs = 900;
    for (int ch = 0; ch < 2; ++ch)
        m_media.channel[ch].intra = 2000;
    ASSERT_TRUE(Record());
    // The event ends about 1.3 s in, away from the encoder's own key frame at 2 s.
    Sleep(400);
    long atCall = m_frames[0];
    ASSERT_TRUE(ZVDVR_Event(m_engine));
    ASSERT_TRUE(WaitDone(EVT, 1, 8000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    auto numbers = DecodeFrameNumbers(Host(Done(EVT)[0]), 2);
    ASSERT_EQ(numbers.size(), 2u);
    ASSERT_FALSE(numbers[0].empty());
    // 0.9 s of 15 fps after the call: 13.5 frames.
    EXPECT_NEAR(double(numbers[0].back() + 1 - atCall), 13.5, 1.6);
}

// Sound and picture start and end together in every file: the first one
// (the microphone delivers before the cameras), files cut off the key-frame
// grid, the one cut where continuous recording is switched off, and the one
// that starts off the grid when it is switched on again.
TEST_F(EngineTest, SoundAndPictureStartTogetherInEveryFile)
{
    m_media.audioOn = 1;
    zvdvr::SetAudioSource(m_engine, "audiotestsrc is-live=true");
    m_rec.infRecMs = 1300;
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitDone(INF, 1, 6000));
    Sleep(500);
    ASSERT_TRUE(ZVDVR_StopInfRec(m_engine));
    Sleep(430);
    ASSERT_TRUE(ZVDVR_StartInfRec(m_engine));
    ASSERT_TRUE(WaitDone(INF, 3, 8000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    std::vector<std::string> done = Done(INF);
    ASSERT_GE(done.size(), 4u);
    for (std::size_t f = 0; f + 1 < done.size(); ++f) {
        FileInfo info = ProbeFile(Host(done[f]));
        ASSERT_TRUE(info.ok) << done[f];
        ASSERT_EQ(info.streams.size(), 3u) << done[f];
        double picture = info.streams[0].packets / 15.0;
        EXPECT_NEAR(info.streams[2].seconds, picture, 0.02) << done[f];
    }
}
