// The engine end to end: frames from test patterns, files on a temporary
// card, read back with libavformat, ffprobe and the player's GStreamer chain.
#include "engine_fixture.h"

#include "avi_repair.h"
#include "fake_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace enginetest;

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Frame numbers decoded from each video track must run without a gap.
void ExpectContiguous(const std::vector<long>& numbers, const std::string& what)
{
    ASSERT_FALSE(numbers.empty()) << what;

    for (std::size_t i = 1; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << what << " at frame " << i << ": " << ::testing::PrintToString(numbers);
}

}  // namespace

// Continuous files of 1 s: each starts on a key frame, holds both cameras
// and the sound, and the next file goes on with the very next frame.
TEST_F(EngineTest, ContinuousFilesFollowEachOtherFrameByFrame)
{
    m_media.audioOn = 1;
    zvdvr::SetAudioSource(m_engine, "audiotestsrc is-live=true");
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitDone(INF, 3, 10000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    std::vector<std::string> named = Named(INF), done = Done(INF);
    ASSERT_GE(done.size(), 4u);
    ASSERT_EQ(named, done) << "every named file is completed, in order";

    std::vector<long> last(2, -1);
    for (std::size_t f = 0; f < done.size(); ++f) {
        std::string path = Host(done[f]);
        FileInfo info = ProbeFile(path);
        ASSERT_TRUE(info.ok) << path;
        ASSERT_EQ(info.streams.size(), 3u) << path;
        for (int v = 0; v < 2; ++v) {
            EXPECT_EQ(info.streams[v].codec, "h264");
            EXPECT_EQ(info.streams[v].width, 160);
            EXPECT_TRUE(info.streams[v].firstIsKey) << path << " track " << v;
        }
        EXPECT_EQ(info.streams[2].codec, "pcm_s16le");
        auto numbers = DecodeFrameNumbers(path, 2);
        ASSERT_EQ(numbers.size(), 2u) << path << " does not play";
        for (int v = 0; v < 2; ++v) {
            ExpectContiguous(numbers[v], path);
            if (last[v] >= 0) {
                EXPECT_EQ(numbers[v].front(), last[v] + 1) << "gap or double between files on track " << v;
            }
            last[v] = numbers[v].back();
            // Whole files last 1 s: 15 frames, within one frame.
            if (f + 1 < done.size()) {
                EXPECT_NEAR(double(numbers[v].size()), 15.0, 1.0) << path;
            }
        }
        // The first file's sound begins when the microphone delivers.
        if (f > 0 && f + 1 < done.size()) {
            EXPECT_NEAR(info.streams[2].seconds, 1.0, 0.1) << path;
        }
    }
    auto probe = FfprobeStreams(Host(done[0]));
    ASSERT_EQ(probe.size(), 3u);
    EXPECT_NE(probe[0].find("h264"), std::string::npos);
    EXPECT_NE(probe[1].find("h264"), std::string::npos);
    EXPECT_NE(probe[2].find("audio"), std::string::npos);
}

// Preview only: nothing is written until an event; the event file reaches
// back the pre-event time, ends after the event time, and stills are taken.
TEST_F(EngineTest, EventStartsBeforeTheCallAndStaysWithinTheMaximum)
{
    m_rec.startWrite = 0;
    m_rec.evtPreMs = 2000;
    m_rec.evtRecMs = 2000;
    m_rec.evtMaxMs = 4000;
    m_rec.jpegCapture[0] = 1;
    m_rec.backupWrite = 1;
    m_rec.backupPreMs = 1000;
    m_rec.backupRecMs = 1000;
    ASSERT_TRUE(Record());
    // Three seconds of frames (15 fps) in the buffer, however slowly they came.
    ASSERT_TRUE(WaitFor([&] { return m_frames[0] >= 45; }, 20000));
    long atCall = m_frames[0];
    ASSERT_TRUE(ZVDVR_Event(m_engine));
    ASSERT_TRUE(WaitDone(EVT, 1, 8000));
    ASSERT_TRUE(WaitDone(EVTJPG, 1, 2000));
    ASSERT_TRUE(WaitDone(BACKUP, 1, 2000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    EXPECT_TRUE(Named(INF).empty()) << "preview only writes no continuous file";
    // The backup clip: a second before the event to a second after it.
    auto backup = DecodeFrameNumbers(Host(Done(BACKUP)[0]), 2);
    ASSERT_EQ(backup.size(), 2u);
    ExpectContiguous(backup[0], "backup");
    EXPECT_LE(backup[0].front(), atCall - 15);
    EXPECT_GE(backup[0].back(), atCall + 15 - 2);
    EXPECT_LE(backup[0].size(), 4u * 15);

    auto numbers = DecodeFrameNumbers(Host(Done(EVT)[0]), 2);
    ASSERT_EQ(numbers.size(), 2u);
    for (int v = 0; v < 2; ++v) {
        ExpectContiguous(numbers[v], "event");
        EXPECT_LE(numbers[v].front(), atCall - 2 * 15) << "pre-event buffer of 2 s";
        EXPECT_LE(numbers[v].size(), 4u * 15 + 1) << "event maximum of 4 s";
        EXPECT_GE(numbers[v].back(), atCall + 15 - 2) << "recording goes on after the call";
    }
    std::vector<std::string> stills = Done(EVTJPG);
    ASSERT_EQ(stills.size(), 1u) << "a still of channel 1 only";
    EXPECT_EQ(m_namedIndex[EVTJPG][0], 0);
    std::string jpeg = zvtest::ReadFile(Host(stills[0]));
    ASSERT_GT(jpeg.size(), 100u);
    EXPECT_EQ(std::uint8_t(jpeg[0]), 0xFF);
    EXPECT_EQ(std::uint8_t(jpeg[1]), 0xD8);
}

TEST_F(EngineTest, ParkingAndManualFilesEndWhenStopped)
{
    m_rec.startWrite = 0;
    m_rec.evtPreMs = 0;
    m_rec.jpegCapture[1] = 1;
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitFor([&] { return m_frames[0] >= 8; }, 10000));
    ASSERT_TRUE(ZVDVR_StartParkRec(m_engine));
    ASSERT_TRUE(ZVDVR_StartUserRec(m_engine, 60000));
    const long atStart = m_frames[0];
    ASSERT_TRUE(WaitFor([&] { return m_frames[0] >= atStart + 22; }, 10000));  // 1.5 s
    ASSERT_TRUE(ZVDVR_StopParkRec(m_engine));
    ASSERT_TRUE(ZVDVR_StopUserRec(m_engine));
    ASSERT_TRUE(WaitDone(PRK, 1, 5000));
    ASSERT_TRUE(WaitDone(USR, 1, 5000));
    // A manual recording of a given length ends by itself.
    ASSERT_TRUE(ZVDVR_StartUserRec(m_engine, 1000));
    ASSERT_TRUE(WaitDone(USR, 2, 5000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    ASSERT_EQ(Done(PRK).size(), 1u);
    ASSERT_EQ(Done(USR).size(), 2u);
    // A user still of channel 2 with each manual recording.
    ASSERT_EQ(Done(USRJPG).size(), 2u);
    EXPECT_EQ(m_namedIndex[USRJPG][0], 1);
    for (const std::string& path : {Done(PRK)[0], Done(USR)[0], Done(USR)[1]}) {
        auto numbers = DecodeFrameNumbers(Host(path), 2);
        ASSERT_EQ(numbers.size(), 2u) << path;
        ExpectContiguous(numbers[0], path);
        double seconds = numbers[0].size() / 15.0;
        EXPECT_GT(seconds, 0.9) << path;
        EXPECT_LT(seconds, 2.8) << path;
    }
}

// A refused name skips that file only; the next file is named again.
TEST_F(EngineTest, RefusedNameSkipsOneFileAndNamingIsRetried)
{
    m_failNames[INF] = 1;
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitDone(INF, 2, 8000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, 0));
    std::vector<std::string> named = Named(INF);
    ASSERT_GE(named.size(), 3u);
    EXPECT_EQ(named[0], "") << "first name refused";
    std::vector<std::string> done = Done(INF);
    EXPECT_EQ(done.size(), named.size() - 1) << "no completion for the skipped file";
    EXPECT_EQ(done[0], named[1]);
    auto first = DecodeFrameNumbers(Host(done[0]), 2);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_GE(first[0].front(), 13) << "the skipped second was not written";
}

// Stop at once and stop with a limit: every file on the card plays to its end.
TEST_F(EngineTest, StopLeavesEveryFileComplete)
{
    for (int limit : {0, 300}) {
        SCOPED_TRACE(limit);
        std::size_t before = Done(INF).size();
        ASSERT_TRUE(Record());
        Sleep(1600);
        ASSERT_TRUE(ZVDVR_Event(m_engine));
        Sleep(200);
        ASSERT_TRUE(ZVDVR_Stop(m_engine, limit));
        // Every named file is completed by the stop, except one cut before
        // its first frame, which is gone from the card.
        std::vector<std::string> named = Named(INF), done = Done(INF);
        ASSERT_GT(done.size(), before);
        ASSERT_GE(done.size() + 1, named.size());
        for (const std::string& path : named) {
            if (std::find(done.begin(), done.end(), path) == done.end()) {
                EXPECT_FALSE(std::filesystem::exists(Host(path))) << path;
            }
        }
        ASSERT_EQ(Done(EVT).size(), Named(EVT).size());
        for (std::size_t i = before; i < done.size(); ++i) {
            auto numbers = DecodeFrameNumbers(Host(done[i]), 2);
            ASSERT_EQ(numbers.size(), 2u) << done[i];
            EXPECT_FALSE(numbers[0].empty() && numbers[1].empty()) << done[i];
        }
        EXPECT_FALSE(DecodeFrameNumbers(Host(Done(EVT).back()), 2).empty());
    }
}

namespace {
// Writes the number 4660 over the test pattern's frame number.
void StampNumber(std::uint8_t* luma, int width, int height)
{
    for (int bit = 0; bit < 16; ++bit) {
        std::uint8_t v = ((4660 >> (15 - bit)) & 1) ? 235 : 16;
        for (int r = height - 16; r < height - 8; ++r)
            std::memset(luma + std::size_t(r) * width + bit * 8, v, 8);
    }
}
}  // namespace

// The frame stamp writes into the picture that is encoded, channel by channel.
TEST_F(EngineTest, FrameStampIsInTheRecordedPicture)
{
    ZVDVR_Destroy(m_engine);
    m_callbacks.frameStamp[1] = StampNumber;
    m_engine = ZVDVR_Create(&m_callbacks);
    m_rec.infRecMs = 10000;  // one file, however late the frames come
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitFor([&] { return m_frames[0] >= 9; }, 10000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    ASSERT_EQ(Done(INF).size(), 1u);
    auto numbers = DecodeFrameNumbers(Host(Done(INF)[0]), 2);
    ASSERT_EQ(numbers.size(), 2u);
    ExpectContiguous(numbers[0], "channel 1 is not stamped");
    ASSERT_FALSE(numbers[1].empty());
    for (long n : numbers[1])
        EXPECT_EQ(n, 4660);
}

// A microphone that does not work leaves the files without a sound track;
// recording goes on.
TEST_F(EngineTest, RecordingGoesOnWithoutAWorkingMicrophone)
{
    m_media.audioOn = 1;
    zvdvr::SetAudioSource(m_engine, "alsasrc device=zv_no_such_device");
    m_rec.infRecMs = 10000;  // one file, however late the frames come
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitFor([&] { return m_frames[0] >= 8; }, 10000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    ASSERT_EQ(Done(INF).size(), 1u);
    FileInfo info = ProbeFile(Host(Done(INF)[0]));
    ASSERT_TRUE(info.ok);
    ASSERT_EQ(info.streams.size(), 2u);
    EXPECT_EQ(info.streams[1].type, "video");
    EXPECT_GT(info.streams[0].packets, 3);
}

TEST_F(EngineTest, DataRecordsAreReadBackInOrder)
{
    m_rec.infRecMs = 10000;  // one file, however late the frames come
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitFor([&] { return m_frames[0] >= 5; }, 10000));
    // Bytes that need emulation prevention inside the H.264 stream.
    std::vector<std::vector<std::uint8_t>> records = {
        {'$', 'G', 'P', 'R', 'M', 'C'}, {0, 0, 1, 0, 0, 3, 0, 0, 0, 2}, std::vector<std::uint8_t>(300, 0)};
    for (auto& r : records) {
        ASSERT_TRUE(ZVDVR_PutData(m_engine, r.data(), int(r.size())));
        const long at = m_frames[0];
        ASSERT_TRUE(WaitFor([&] { return m_frames[0] >= at + 3; }, 10000));  // a few frames apart
    }
    EXPECT_FALSE(ZVDVR_PutData(m_engine, nullptr, 4));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    ASSERT_EQ(Done(INF).size(), 1u);
    FileInfo info = ProbeFile(Host(Done(INF)[0]));
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.dataRecords, records);
    // The records do not disturb playing.
    auto numbers = DecodeFrameNumbers(Host(Done(INF)[0]), 2);
    ASSERT_EQ(numbers.size(), 2u);
    ExpectContiguous(numbers[0], "with data");
}

TEST_F(EngineTest, MotionAndStillnessAreReported)
{
    UseSources([](int) {
        zvdvr::TestPatternOptions o;
        o.numbered = false;
        // Moving for the first second, then still.
        o.moving = [](std::uint64_t n) { return n < 15; };
        return o;
    });
    m_rec.startWrite = 0;
    ASSERT_TRUE(Record());
    EXPECT_FALSE(ZVDVR_EnableMD(m_engine, 5, 1));
    ASSERT_TRUE(ZVDVR_EnableMD(m_engine, 0, 1));
    ASSERT_TRUE(WaitFor([&] { return m_noMotion >= 2; }, 6000)) << "no-motion notice repeated";
    ASSERT_TRUE(ZVDVR_Stop(m_engine, 0));
    EXPECT_GE(m_motion.load(), 1);
}

TEST_F(EngineTest, PreviewWindowsShowTheCameras)
{
    {
        std::lock_guard<std::mutex> lock(Planes().mutex);
        Planes().planes.clear();
    }
    ZVDVR_DISPLAY_PARAM display{};
    display.window[0] = {0, 0, 0, 480, 320, 1, "/dev/fb0"};
    display.window[1] = {1, 240, 0, 240, 160, 1, "/dev/fb0"};
    ASSERT_TRUE(ZVDVR_SetDisplayParam(m_engine, &display));
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(Planes().mutex);
        return Planes().planes.size() == 2 && Planes().planes[1].pictures > 5;
    }, 5000));
    display.window[1].on = 0;  // changed while recording
    ASSERT_TRUE(ZVDVR_SetDisplayParam(m_engine, &display));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, 0));
    std::lock_guard<std::mutex> lock(Planes().mutex);
    const FakePlane& front = Planes().planes[0];
    const FakePlane& rear = Planes().planes[1];
    EXPECT_EQ(front.layer, 0);
    EXPECT_EQ(rear.layer, 1);
    EXPECT_EQ(front.width, 480);
    EXPECT_EQ(rear.x, 240);
    EXPECT_FALSE(rear.on);
    ASSERT_EQ(front.pictureWidth, 160);
    EXPECT_GE(zvdvr::ReadTestPatternNumber(front.lastLuma.data(), 160, 120), 1) << "the camera's picture";
}

TEST_F(EngineTest, LostCameraIsReportedOnce)
{
    UseSources([](int c) {
        zvdvr::TestPatternOptions o;
        if (c == 1)
            o.failAfterFrames = 10;
        return o;
    });
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitFor([&] { return m_stops > 0; }, 5000));
    Sleep(1200);
    EXPECT_EQ(m_stops.load(), 1);
    ASSERT_TRUE(ZVDVR_Stop(m_engine, 0));
    // The files play; the lost camera's track simply ends.
    ASSERT_FALSE(Done(INF).empty());
    for (const std::string& path : Done(INF)) {
        auto numbers = DecodeFrameNumbers(Host(path), 2);
        ASSERT_EQ(numbers.size(), 2u) << path;
        ExpectContiguous(numbers[0], path);
        EXPECT_LE(numbers[1].size(), 10u);
    }
}

TEST_F(EngineTest, BoardCameraIsTheDefaultSource)
{
    // Without a replacement the engine opens the board's camera; the test
    // board has none, which is a capture failure.
    ZVDVR_SetParam(m_engine, &m_rec, &m_media);
    ASSERT_TRUE(ZVDVR_Record(m_engine));
    ASSERT_TRUE(WaitFor([&] { return m_stops > 0; }, 3000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, 0));
    EXPECT_EQ(m_stops.load(), 1);
}

TEST_F(EngineTest, LaneWarningsFollowTheDriftingRoad)
{
    UseSources([](int) {
        zvdvr::TestPatternOptions o;
        o.road = true;
        o.numbered = false;
        // Straight for 1 s, drifting left (marks move right) for 1 s, back.
        o.roadOffset = [](std::uint64_t n) { return n < 15 ? 0 : n < 30 ? 50 : 0; };
        return o;
    });
    m_media.channels = 1;
    m_rec.startWrite = 0;
    ASSERT_TRUE(ZVDVR_EnableLdws(m_engine, 1));
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitFor([&] { return m_ldws.size() >= 2; }, 5000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, 0));
    std::lock_guard<std::mutex> lock(m_mutex);
    ASSERT_GE(m_ldws.size(), 2u);
    EXPECT_EQ(m_ldws[0], 1) << "left warning";
    EXPECT_EQ(m_ldwsInfo[0].warning, 1);
    EXPECT_EQ(m_ldwsInfo[0].vanishingX, 240);
    EXPECT_EQ(m_ldws[1], 0) << "warning over";
}

// The rear camera mounted upside down: its pictures are turned in the file.
TEST_F(EngineTest, RotationTurnsThePicture)
{
    m_media.channel[1].rotation = 180;
    m_rec.infRecMs = 10000;  // one file, however late the frames come
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitFor([&] { return m_frames[0] >= 10 && m_frames[1] >= 10; }, 10000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    ASSERT_EQ(Done(INF).size(), 1u);
    auto plain = DecodeFrameNumbers(Host(Done(INF)[0]), 2);
    auto turned = DecodeFrameNumbers(Host(Done(INF)[0]), 2, {true, true});
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(turned.size(), 2u);
    ExpectContiguous(plain[0], "front as it is");
    ExpectContiguous(turned[1], "rear turned back");
    EXPECT_EQ(plain[0].front(), 0);
    EXPECT_EQ(turned[1].front(), 0);
    EXPECT_NE(turned[0].front(), 0) << "the front is not turned";
}

TEST_F(EngineTest, SubStreamFilesCarryTheSmallPictures)
{
    m_rec.subRec = 1;
    for (int k = 0; k < 2; ++k)
        m_media.sub[k] = {80, 60, 100000, 0, 30, 1000, {0, 0, 0}};
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitDone(SUB, 1, 5000));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    FileInfo info = ProbeFile(Host(Done(SUB)[0]));
    ASSERT_TRUE(info.ok);
    ASSERT_EQ(info.streams.size(), 2u);
    EXPECT_EQ(info.streams[0].width, 80);
    EXPECT_EQ(info.streams[1].height, 60);
    EXPECT_NEAR(info.streams[0].packets, 15, 1);
    EXPECT_EQ(Done(INF).size(), Named(INF).size());
}

// A file cut by a power loss (no index, a half-written last chunk) gets its
// index back with the true key frames and plays again.
TEST_F(EngineTest, RepairRebuildsTheIndexOfACutFile)
{
    m_rec.infRecMs = 10000;
    m_media.audioOn = 1;
    zvdvr::SetAudioSource(m_engine, "audiotestsrc is-live=true");
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitFor([&] { return m_frames[0] >= 45 && m_frames[1] >= 45; }, 20000));  // 3 s
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    ASSERT_EQ(Done(INF).size(), 1u);
    std::string whole = Host(Done(INF)[0]);
    EXPECT_EQ(ZVDVR_RepairFile(Done(INF)[0].c_str()), 0) << "a complete file is left alone";
    std::string content = zvtest::ReadFile(whole);
    zvtest::WriteFile(Host("/mnt/mmc/NORMAL/cut.tmp"), content.substr(0, content.size() * 7 / 10));
    zvtest::WriteFile(Host("/mnt/mmc/NORMAL/other.tmp"), "not a recording at all");
    EXPECT_EQ(ZVDVR_RepairFile("/mnt/mmc/NORMAL/other.tmp"), -1);
    EXPECT_EQ(zvtest::ReadFile(Host("/mnt/mmc/NORMAL/other.tmp")), "not a recording at all");

    ASSERT_EQ(ZVDVR_RepairFile("/mnt/mmc/NORMAL/cut.tmp"), 1);
    FileInfo info = ProbeFile(Host("/mnt/mmc/NORMAL/cut.tmp"));
    ASSERT_TRUE(info.ok);
    ASSERT_EQ(info.streams.size(), 3u);
    for (int v = 0; v < 2; ++v) {
        EXPECT_TRUE(info.streams[v].firstIsKey);
        // One key frame a second, not every frame.
        EXPECT_GT(info.streams[v].packets, 20);
        EXPECT_LE(info.streams[v].keyPackets, info.streams[v].packets / 15 + 1);
    }
    auto numbers = DecodeFrameNumbers(Host("/mnt/mmc/NORMAL/cut.tmp"), 2);
    ASSERT_EQ(numbers.size(), 2u);
    ExpectContiguous(numbers[0], "repaired");
    EXPECT_EQ(numbers[0].front(), 0);
    EXPECT_EQ(ZVDVR_RepairFile("/mnt/mmc/NORMAL/cut.tmp"), 0) << "repaired once";
}
