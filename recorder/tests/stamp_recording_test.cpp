// The recorder's frame stamps in recorded pictures: the engine records with
// the stamp callbacks, a frame is decoded back (ffmpeg), and the stamp's
// pixels are found where the font puts them.
#include "dvr_display.h"
#include "dvr_font.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace enginetest;

constexpr int kWidth = 320, kHeight = 240;

// The first picture of video track `track`, as 8-bit luma.
std::vector<std::uint8_t> FirstLuma(const std::string& file, int track, const std::string& out)
{
    std::string map = "0:v:" + std::to_string(track);
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-i", file, "-map", map, "-frames:v", "1", "-f",
        "rawvideo", "-pix_fmt", "gray", out};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    waitpid(pid, &status, 0);
    std::string data = zvtest::ReadFile(out);
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

// Share of the pixels `text` sets at (x, y) that are bright in `luma`.
double Found(const std::vector<std::uint8_t>& luma, int x, int y, const char* text)
{
    std::vector<std::uint8_t> mask(kWidth * kHeight, 0);
    DvrFontDrawLuma(mask.data(), kWidth, kHeight, x, y, text, 255, 0);
    int set = 0, bright = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] != 255)
            continue;
        ++set;
        bright += luma[i] >= 170;
    }
    return set ? double(bright) / set : 0;
}

class StampRecordingTest : public EngineTest {};

// The recorder's stamps, counted as the fixture's own stamp counts frames.
template <int C>
void CountedStamp(std::uint8_t* picture, int width, int height)
{
    (C == 0 ? DvrFrameStamp1 : DvrFrameStamp2)(picture, width, height);
    if (EngineTest::s_current)
        EngineTest::s_current->CountFrame(C);
}

TEST_F(StampRecordingTest, RecordedPicturesCarryTheStamps)
{
    ZVDVR_Destroy(m_engine);
    m_callbacks.frameStamp[0] = CountedStamp<0>;
    m_callbacks.frameStamp[1] = CountedStamp<1>;
    m_engine = ZVDVR_Create(&m_callbacks);
    for (int c = 0; c < 2; ++c) {
        m_media.channel[c].width = kWidth;
        m_media.channel[c].height = kHeight;
        m_media.channel[c].bitrate = 2000000;
    }
    m_rec.infRecMs = 10000;  // one file
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitFor([&] { return m_frames[0] >= 10 && m_frames[1] >= 10; }, 15000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    ASSERT_EQ(Done(INF).size(), 1u);
    const std::string file = Host(Done(INF)[0]);
    std::vector<std::uint8_t> front = FirstLuma(file, 0, Host("/front.gray"));
    std::vector<std::uint8_t> rear = FirstLuma(file, 1, Host("/rear.gray"));
    ASSERT_EQ(front.size(), std::size_t(kWidth * kHeight));
    ASSERT_EQ(rear.size(), std::size_t(kWidth * kHeight));
    // Without a settings store the front's status line reads empty values.
    EXPECT_GT(Found(front, 10, kHeight - 24, "V MIC OFF GPS OFF"), 0.9);
    EXPECT_GT(Found(front, 10, 20, "TICK "), 0.9);
    EXPECT_GT(Found(rear, 10, 20, "TICK "), 0.9);
    EXPECT_LT(Found(rear, 10, kHeight - 24, "V MIC OFF GPS OFF"), 0.5) << "the status line is the front's only";
}

}  // namespace
