// The file writer on its own, with packets from a producer thread, data and
// commands from another, and the stop from the test's thread: no encoder, so
// that ThreadSanitizer sees every synchronisation of the writer.
#include "engine_fixture.h"
#include "engine.h"
#include "rec_writer.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

using namespace enginetest;
using zvdvr::Packet;
using zvdvr::PacketPtr;

namespace {

constexpr std::int64_t kPeriod = 66666667;  // 15 fps
constexpr int kFrames = 15 * 5;              // five seconds

// An access unit that libavformat takes for H.264: a slice NAL and the frame
// number.
PacketPtr MakeVideo(int track, int frame, std::int64_t t0, bool key)
{
    auto p = std::make_shared<Packet>();
    p->track = track;
    p->timeNs = t0 + frame * kPeriod;
    p->key = key;
    p->bytes = {0, 0, 0, 1, std::uint8_t(key ? 0x65 : 0x41), 0x88, std::uint8_t(frame >> 8), std::uint8_t(frame), 0x80};
    return p;
}

}  // namespace

TEST_F(EngineTest, WriterCutsContinuousFilesWhileThreadsFeedIt)
{
    zvdvr::WriterConfig config;
    config.callbacks = m_callbacks;
    config.mainChannels = 2;
    for (int t = 0; t < 2; ++t) {
        config.track[t].present = true;
        config.track[t].width = 160;
        config.track[t].height = 120;
        config.track[t].fps = 15;
    }
    config.infNs = 1000000000LL;
    config.evtPreNs = 1000000000LL;
    config.evtRecNs = 1000000000LL;

    // The "encoders": a frame becomes a key frame at or after a requested time.
    std::mutex keyMutex;
    std::multiset<std::int64_t> requested;
    zvdvr::RecWriter writer;
    writer.start(config, [&](int, std::int64_t t) {
        std::lock_guard<std::mutex> lock(keyMutex);
        requested.insert(t);
    });
    const std::int64_t t0 = zvdvr::MonotonicNow();
    writer.startInf(t0);
    std::atomic<bool> produced{false};
    std::atomic<bool> dataPut{false};
    std::thread producer([&] {
        std::int64_t lastCut = zvdvr::CutClock::kNone;
        for (int f = 0; f < kFrames; ++f) {
            bool key = f % 30 == 0;  // the encoder's own interval: 2 s
            std::int64_t t = t0 + f * kPeriod;
            // Records ride on the frames after them: let them all come in
            // while frames still follow.
            for (int wait = 0; f == 30 && !dataPut && wait < 2000; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Files are cut every second from the first frame. The camera
            // does not wait for the writer: the frame that begins a file is
            // a key frame because the cut clock says so on its own time.
            writer.cuts().noteFrame(t);
            std::int64_t cut = writer.cuts().cutBefore(t);
            if (cut != zvdvr::CutClock::kNone && cut > lastCut) {
                lastCut = cut;
                key = true;
            }
            {
                std::lock_guard<std::mutex> lock(keyMutex);
                while (!requested.empty() && *requested.begin() <= t) {
                    requested.erase(requested.begin());
                    key = true;
                }
            }
            for (int track = 0; track < 2; ++track)
                writer.pushPacket(MakeVideo(track, f, t0, key));
        }
        produced = true;
    });
    std::thread other([&] {
        for (int i = 0; i < 5; ++i) {
            std::uint8_t record[3] = {std::uint8_t(i), 0, 0};
            writer.putData({0, std::vector<std::uint8_t>(record, record + 3)});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        dataPut = true;
        writer.event(t0 + 2500000000LL);
    });
    producer.join();
    other.join();
    writer.stop(zvdvr::MonotonicNow() + 5000000000LL);

    std::vector<std::string> named = Named(INF), done = Done(INF);
    ASSERT_EQ(named, done);
    ASSERT_GE(done.size(), 4u);
    std::vector<long> frames[2];
    std::size_t records = 0;
    for (const std::string& path : done) {
        FileInfo info = ProbeFile(Host(path));
        ASSERT_TRUE(info.ok) << path;
        ASSERT_EQ(info.streams.size(), 2u);
        for (int t = 0; t < 2; ++t) {
            EXPECT_TRUE(info.streams[t].firstIsKey) << path;
            // A second of frames in each whole file, however far the
            // producer ran ahead of the writer.
            if (path != done.back()) {
                EXPECT_EQ(info.streams[t].tags.size(), 15u) << path << " track " << t;
            }
            frames[t].insert(frames[t].end(), info.streams[t].tags.begin(), info.streams[t].tags.end());
        }
        records += info.dataRecords.size();
    }
    // Every frame in exactly one file, in order.
    std::vector<long> all;
    for (long f = 0; f < kFrames; ++f)
        all.push_back(f);
    EXPECT_EQ(frames[0], all);
    EXPECT_EQ(frames[1], all);
    EXPECT_EQ(records, 5u);
    ASSERT_EQ(Done(EVT).size(), 1u);
    EXPECT_TRUE(produced);
}

// A camera whose clock jumps an hour ahead: the file it was in ends, the next
// one starts at the jumped frame, and no run of empty files is named between
// them (one per second of the hour, so the stop would take very long).
TEST_F(EngineTest, WriterStartsNextFileAtFrameAfterClockJump)
{
    zvdvr::WriterConfig config;
    config.callbacks = m_callbacks;
    config.track[0].present = true;
    config.track[0].width = 160;
    config.track[0].height = 120;
    config.track[0].fps = 15;
    config.infNs = 1000000000LL;
    zvdvr::RecWriter writer;
    writer.start(config, nullptr);
    const std::int64_t t0 = zvdvr::MonotonicNow();
    const std::int64_t jump = 3600000000000LL;
    writer.startInf(t0);
    // 1.5 s of frames, then 0.5 s an hour later; a frame is a key frame where
    // the cut clock says a file begins, as the encoder makes it.
    std::int64_t lastCut = zvdvr::CutClock::kNone;
    for (int f = 0; f < 30; ++f) {
        std::int64_t t = t0 + f * kPeriod + (f >= 22 ? jump : 0);
        writer.cuts().noteFrame(t);
        std::int64_t cut = writer.cuts().cutBefore(t);
        bool key = cut != zvdvr::CutClock::kNone && cut > lastCut;
        if (key)
            lastCut = cut;
        PacketPtr p = MakeVideo(0, f, t0, key);
        p->timeNs = t;
        writer.pushPacket(p);
    }
    auto before = std::chrono::steady_clock::now();
    writer.stop(zvdvr::MonotonicNow() + 5000000000LL);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));

    // The first second, the half second before the jump, the frames after it.
    std::vector<std::string> named = Named(INF), done = Done(INF);
    ASSERT_EQ(named.size(), 3u);
    ASSERT_EQ(done, named);
    std::vector<std::vector<long>> expected = {{}, {}, {}};
    for (long f = 0; f < 30; ++f)
        expected[f < 15 ? 0 : f < 22 ? 1 : 2].push_back(f);
    for (std::size_t i = 0; i < done.size(); ++i) {
        FileInfo info = ProbeFile(Host(done[i]));
        ASSERT_TRUE(info.ok) << done[i];
        ASSERT_EQ(info.streams.size(), 1u);
        EXPECT_TRUE(info.streams[0].firstIsKey) << done[i];
        EXPECT_EQ(info.streams[0].tags, expected[i]) << done[i];
    }
}

namespace {

// The samples of the sound track (the last stream) of a file.
std::vector<std::int16_t> ReadSound(const std::string& path)
{
    std::vector<std::int16_t> samples;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
        return samples;
    int sound = int(ctx->nb_streams) - 1;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
        if (pkt->stream_index == sound) {
            const auto* p = reinterpret_cast<const std::int16_t*>(pkt->data);
            samples.insert(samples.end(), p, p + pkt->size / 2);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
    return samples;
}

}  // namespace

// Sound that starts before the camera and arrives ahead of the frames, in
// files of 1.3 s: each file's sound begins with the sample of its first
// frame's time, and the files split the sound without losing or doubling a
// sample (each sample holds its own number).
TEST_F(EngineTest, WriterSplitsTheSoundOnTheFramesThatBeginFiles)
{
    constexpr int kRate = 16000, kPacket = 160;   // 10 ms of sound a packet
    zvdvr::WriterConfig config;
    config.callbacks = m_callbacks;
    config.mainChannels = 1;
    config.track[0] = {true, 160, 120, 15, 0, 1};
    config.track[zvdvr::kTrackAudio] = {true, 0, 0, 0, kRate, 1};
    config.infNs = 1300000000LL;
    zvdvr::RecWriter writer;
    writer.start(config, [](int, std::int64_t) {});
    const std::int64_t t0 = zvdvr::MonotonicNow();
    const std::int64_t soundT0 = t0 - 47000000LL;   // the microphone starts 47 ms early
    writer.startInf(t0);
    std::int64_t lastCut = zvdvr::CutClock::kNone;
    long sample = 0;
    for (int f = 0; f < 60; ++f) {
        std::int64_t t = t0 + f * kPeriod;
        // Sound is not encoded: it arrives about 30 ms ahead of the frames.
        while (soundT0 + sample * 1000000000LL / kRate < t + 30000000LL) {
            auto p = std::make_shared<Packet>();
            p->track = zvdvr::kTrackAudio;
            p->timeNs = soundT0 + sample * 1000000000LL / kRate;
            p->samples = kPacket;
            for (int i = 0; i < kPacket; ++i, ++sample) {
                std::int16_t v = std::int16_t(sample & 0x7fff);
                p->bytes.push_back(std::uint8_t(v & 0xff));
                p->bytes.push_back(std::uint8_t(v >> 8));
            }
            writer.pushPacket(p);
        }
        writer.cuts().noteFrame(t);
        std::int64_t cut = writer.cuts().cutBefore(t);
        bool key = cut != zvdvr::CutClock::kNone && cut > lastCut;
        lastCut = std::max(lastCut, cut);
        writer.pushPacket(MakeVideo(0, f, t0, key));
    }
    writer.stop(zvdvr::MonotonicNow() + 5000000000LL);

    std::vector<std::string> done = Done(INF);
    ASSERT_GE(done.size(), 3u);
    long next = -1, firstIndex = 0;
    for (const std::string& path : done) {
        SCOPED_TRACE(path);
        FileInfo info = ProbeFile(Host(path));
        ASSERT_TRUE(info.ok);
        ASSERT_EQ(info.streams.size(), 2u);
        ASSERT_FALSE(info.streams[0].tags.empty());
        std::vector<std::int16_t> sound = ReadSound(Host(path));
        ASSERT_FALSE(sound.empty());
        // The sample at the first frame's time.
        long first = info.streams[0].tags.front();
        long expected = std::lround(double(t0 + first * kPeriod - soundT0) * kRate / 1e9);
        EXPECT_NEAR(sound.front(), expected & 0x7fff, 1) << "sound starts with the picture";
        if (next >= 0) {
            EXPECT_EQ(sound.front(), next & 0x7fff) << "sound lost or doubled between files";
        } else {
            firstIndex = expected;
        }
        // The last file at the stop: what the microphone gave before it,
        // then silence to the picture's end.
        std::size_t real = sound.size();
        if (path == done.back())
            real = std::min<std::size_t>(real, std::size_t(std::max(0L, sample - firstIndex)));
        for (std::size_t i = 1; i < real; ++i)
            ASSERT_EQ(sound[i], std::int16_t((sound[0] + long(i)) & 0x7fff)) << "at sample " << i;
        for (std::size_t i = real; i < sound.size(); ++i)
            ASSERT_EQ(sound[i], 0) << "silence at sample " << i;
        next = sound.front() + long(sound.size());
        firstIndex += long(sound.size());
        // As long as the picture, to the sample: the last file too.
        double picture = info.streams[0].tags.size() * double(kPeriod) / 1e9;
        EXPECT_NEAR(sound.size() / double(kRate), picture, 1.0 / kRate + 1e-9);
    }
}
