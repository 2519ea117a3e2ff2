// The engine on the simulated board: frames from the simulator's cameras
// (board_camera.h), sound from ALSA "default" through the simulator's PCM
// plugin, preview into the simulator's video planes as the LCD shows them.
// No stand-ins: this program does not link the engine tests' fake board.
#include "board_video_plane.h"
#include "camera_state.h"
#include "compositor.h"
#include "display_shared.h"
#include "engine_fixture.h"
#include "pixels.h"
#include "sim_sound.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace enginetest {
namespace {

class EngineSimTest : public EngineTest {
public:
    void SetUp() override
    {
        SimDisplayForget();
        EngineTest::SetUp();
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        SimDisplayForget();
    }

    // Records from the board's own sources (no frame source or sound hooks).
    bool RecordFromBoard() { return ZVDVR_SetParam(m_engine, &m_rec, &m_media) && ZVDVR_Record(m_engine); }

    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// ---------------------------------------------------------------------------
// Cameras

TEST_F(EngineSimTest, BothCamerasAreRecordedAndAnUnpluggedCameraStopsTheEngineOnce)
{
    ASSERT_TRUE(RecordFromBoard());
    // Two whole continuous files of 1 s.
    ASSERT_TRUE(WaitDone(INF, 2, 6000));
    EXPECT_GT(m_frames[0].load(), 20);
    EXPECT_GT(m_frames[1].load(), 20);

    // The rear camera is pulled, as `cam unplug rear` does: one stop.
    SimCameraSetPlugged(SIM_CAMERA_REAR, false);
    ASSERT_TRUE(WaitFor([&] { return m_stops.load() > 0; }, 4000));
    // The front camera following it does not call the recorder again.
    SimCameraSetPlugged(SIM_CAMERA_FRONT, false);
    Sleep(400);
    EXPECT_EQ(m_stops.load(), 1);
    EXPECT_EQ(ZVDVR_Stop(m_engine, 2000), 1);

    std::vector<std::string> files = Done(INF);
    ASSERT_GE(files.size(), 2u);
    // The files cut at 1 s from 15 fps cameras: both tracks, about 15 frames,
    // each starting on a key frame.
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i]);
        FileInfo info = ProbeFile(Host(files[i]));
        ASSERT_TRUE(info.ok);
        ASSERT_EQ(info.streams.size(), 2u);
        for (const FileInfo::Stream& s : info.streams) {
            EXPECT_EQ(s.type, "video");
            EXPECT_EQ(s.codec, "h264");
            EXPECT_EQ(s.width, 160);
            EXPECT_EQ(s.height, 120);
            EXPECT_GE(s.packets, 12);
            EXPECT_LE(s.packets, 18);
            EXPECT_TRUE(s.firstIsKey);
        }
        EXPECT_EQ(FfprobeStreams(Host(files[i])), (std::vector<std::string>{"h264,video", "h264,video"}));
    }
}

// ---------------------------------------------------------------------------
// Sound

struct AudioTrack {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

AudioTrack ReadAudio(const std::string& hostPath)
{
    AudioTrack track;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, hostPath.c_str(), nullptr, nullptr) < 0)
        return track;
    int index = -1;
    if (avformat_find_stream_info(ctx, nullptr) >= 0)
        index = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index >= 0) {
        AVCodecParameters* par = ctx->streams[index]->codecpar;
        track.rate = par->sample_rate;
        track.channels = par->ch_layout.nb_channels;
        if (par->codec_id == AV_CODEC_ID_PCM_S16LE) {
            AVPacket* pkt = av_packet_alloc();
            while (av_read_frame(ctx, pkt) >= 0) {
                if (pkt->stream_index == index)
                    for (int i = 0; i + 1 < pkt->size; i += 2)
                        track.samples.push_back(std::int16_t(pkt->data[i] | (pkt->data[i + 1] << 8)));
                av_packet_unref(pkt);
            }
            av_packet_free(&pkt);
        }
    }
    avformat_close_input(&ctx);
    return track;
}

// Frequency of a tone from its rising zero crossings.
double ToneHz(const std::vector<std::int16_t>& mono, int rate)
{
    int crossings = 0;
    for (std::size_t i = 1; i < mono.size(); ++i)
        if (mono[i - 1] < 0 && mono[i] >= 0)
            ++crossings;
    return mono.empty() ? 0 : crossings * double(rate) / double(mono.size());
}

double Rms(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    for (std::int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

class EngineSoundTest : public EngineSimTest {
public:
    void SetUp() override
    {
        // The board's sound card for this process, as boardsim sets it up for
        // the recorder it starts.
        ASSERT_TRUE(SimSoundWriteConfig());
        for (const auto& [name, value] : SimSoundEnvironment())
            setenv(name.c_str(), value.c_str(), 1);
        EngineSimTest::SetUp();
    }
    void TearDown() override
    {
        EngineSimTest::TearDown();
        unsetenv("ALSA_CONFIG_PATH");
    }

    // A tone of `hz` at `rate`, `seconds` long, in the microphone's file.
    void WriteMicTone(int hz, int rate, int seconds)
    {
        std::vector<std::int16_t> tone(std::size_t(rate) * seconds);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = std::int16_t(10000 * std::sin(2 * M_PI * hz * double(i) / rate));
        std::ofstream out(Host(kSimSoundMic), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size() * sizeof tone[0]));
        ASSERT_TRUE(out.good());
    }
};

TEST_F(EngineSoundTest, TheMicrophoneOfTheBoardIsRecordedAtTheMediaRate)
{
    const int rate = 16000;
    WriteMicTone(1000, rate, 6);
    DefaultParams(1);
    m_media.audioOn = 1;
    m_media.audioSampleRate = rate;
    m_media.audioChannels = 1;
    ASSERT_TRUE(RecordFromBoard());
    ASSERT_TRUE(WaitDone(INF, 2, 6000));
    EXPECT_EQ(ZVDVR_Stop(m_engine, 2000), 1);

    std::vector<std::string> files = Done(INF);
    ASSERT_GE(files.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i]);
        AudioTrack track = ReadAudio(Host(files[i]));
        EXPECT_EQ(track.rate, rate);
        EXPECT_EQ(track.channels, 1);
        // About a second of the microphone's tone (a slow start of the
        // microphone on a loaded machine may cost the first file a little),
        // at its own pitch: a wrong rate would change both.
        EXPECT_GT(track.samples.size(), std::size_t(rate * 7 / 10));
        EXPECT_LT(track.samples.size(), std::size_t(rate * 12 / 10));
        EXPECT_GT(Rms(track.samples), 5000);
        EXPECT_NEAR(ToneHz(track.samples, rate), 1000, 50);
    }
}

// A sound source whose time stamps are an hour off the cameras' clock (a
// driver stamping on another clock; here a test tone paced in real time
// with shifted stamps) is stamped on arrival: the files keep
// their second of sound and follow each other as usual.
TEST_F(EngineSimTest, SoundStampedOnAnotherClockStaysWithTheFrames)
{
    DefaultParams(1);
    m_media.audioOn = 1;
    ASSERT_TRUE(zvdvr::SetAudioSource(m_engine,
        "audiotestsrc wave=sine freq=1000 volume=0.5 timestamp-offset=3600000000000 ! "
        "identity sync=true ts-offset=-3600000000000"));
    ASSERT_TRUE(RecordFromBoard());
    ASSERT_TRUE(WaitDone(INF, 2, 6000));
    EXPECT_EQ(ZVDVR_Stop(m_engine, 2000), 1);

    std::vector<std::string> files = Done(INF);
    ASSERT_GE(files.size(), 2u);
    EXPECT_LE(files.size(), 4u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i]);
        AudioTrack track = ReadAudio(Host(files[i]));
        EXPECT_EQ(track.rate, 16000);
        EXPECT_GT(track.samples.size(), std::size_t(16000 * 8 / 10));
        EXPECT_LT(track.samples.size(), std::size_t(16000 * 12 / 10));
        EXPECT_NEAR(ToneHz(track.samples, 16000), 1000, 50);
    }
}

// ---------------------------------------------------------------------------
// Preview

constexpr std::uint16_t kKey = 0xF4F9;
constexpr std::uint16_t kWhite = 0xFFFF;

// The LCD's graphics plane as the UI leaves it under a preview: white, with
// holes of the colour key where the video shows through.
void PaintGraphics(const std::vector<std::array<int, 4>>& holes)
{
    std::uint16_t* plane = SimGraphicsPlane(0);
    int w = 0, h = 0;
    SimFbGeometry(SimDisplayState()->fb[0], 0, &w, &h);
    std::fill(plane, plane + w * h, kWhite);
    for (const auto& hole : holes)
        for (int y = hole[1]; y < hole[1] + hole[3]; ++y)
            std::fill(plane + y * w + hole[0], plane + y * w + hole[0] + hole[2], kKey);
}

ZVDVR_DISPLAY_WINDOW Window(int x, int y, int width, int height, int layer)
{
    ZVDVR_DISPLAY_WINDOW w{};
    w.layer = layer;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
    w.on = 1;
    std::snprintf(w.device, sizeof w.device, "/dev/fb0");
    return w;
}

TEST_F(EngineSimTest, PreviewWindowsShowTheCamerasInTheLcd)
{
    // Window 0 (front) smaller than the camera, window 1 (rear) larger; each
    // hole in the graphics is 10 pixels wider than its window on every side.
    ZVDVR_DISPLAY_PARAM display{};
    display.window[0] = Window(20, 30, 120, 90, 0);
    display.window[1] = Window(250, 120, 200, 150, 1);
    PaintGraphics({{10, 20, 140, 110}, {240, 110, 220, 170}});
    ASSERT_TRUE(RecordFromBoard());
    ASSERT_EQ(ZVDVR_SetDisplayParam(m_engine, &display), 1);

    // Both planes got pictures.
    SimDisplayShared* state = SimDisplayState();
    ASSERT_NE(state, nullptr);
    auto pictures = [&] {
        SimDisplayLock lock(state);
        int shown = 0;
        for (const SimPlaneSlot& slot : state->planes)
            shown += slot.used && slot.on && slot.pictures >= 3;
        return shown;
    };
    ASSERT_TRUE(WaitFor([&] { return pictures() == 2; }, 4000));

    SimCompositor compositor;
    SimFrame lcd;
    ASSERT_TRUE(compositor.compose(0, SimLcdInputs(), &lcd));
    ASSERT_EQ(lcd.width, 480);
    ASSERT_EQ(lcd.height, 320);
    auto at = [&](int x, int y) { return lcd.pixels[std::size_t(y) * lcd.width + x]; };
    const std::uint32_t white = SimRgb565ToRgb(kWhite);

    struct Place {
        int x, y, w, h;
    };
    for (const Place& p : {Place{20, 30, 120, 90}, Place{250, 120, 200, 150}}) {
        SCOPED_TRACE(testing::Message() << "window at " << p.x << "," << p.y);
        // Outside the hole: the graphics plane.
        EXPECT_EQ(at(p.x - 15, p.y - 15), white);
        // In the hole around the window: black, nothing is shown there.
        EXPECT_EQ(at(p.x - 5, p.y + p.h / 2), 0u);
        EXPECT_EQ(at(p.x + p.w + 4, p.y + p.h / 2), 0u);
        EXPECT_EQ(at(p.x + p.w / 2, p.y + p.h + 4), 0u);
        // The window: the camera's scene (a daylight picture, not flat).
        std::vector<std::uint32_t> inside;
        for (int y = p.y + 1; y < p.y + p.h - 1; y += 4)
            for (int x = p.x + 1; x < p.x + p.w - 1; x += 4)
                inside.push_back(at(x, y));
        std::size_t dark = std::count(inside.begin(), inside.end(), 0u);
        EXPECT_LT(dark, inside.size() / 4);
        std::sort(inside.begin(), inside.end());
        EXPECT_GT(std::unique(inside.begin(), inside.end()) - inside.begin(), 10);
    }

    // Hidden windows leave their holes black.
    display.window[0].on = 0;
    display.window[1].on = 0;
    ASSERT_EQ(ZVDVR_SetDisplayParam(m_engine, &display), 1);
    ASSERT_TRUE(compositor.compose(0, SimLcdInputs(), &lcd));
    EXPECT_EQ(at(80, 75), 0u);
    EXPECT_EQ(at(350, 195), 0u);
    EXPECT_EQ(ZVDVR_Stop(m_engine, 0), 1);
}

}  // namespace
}  // namespace enginetest
