// Repair of recordings cut by a power loss, on a real recording of the
// engine cut and damaged in the ways a power cut or a bad card leaves them.
// ZV_REPAIR_SEEDS=<folder> also writes every input there (the repair fuzz
// target's seed corpus is made this way).
#include "engine_fixture.h"

#include "avi_repair.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace enginetest;

namespace {

std::uint32_t Le32(const std::string& s, std::size_t at)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

void PutLe32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = char(v >> (8 * i));
}

struct Chunk {
    std::size_t at;
    std::uint32_t size;
};

// The data chunks of a complete file, in order.
std::vector<Chunk> DataChunks(const std::string& file, std::size_t& moviAt)
{
    moviAt = file.find("movi") - 8;
    std::vector<Chunk> chunks;
    for (std::size_t at = moviAt + 12; at + 8 <= file.size() && file.compare(at, 4, "idx1") != 0;) {
        std::uint32_t size = Le32(file, at + 4);
        chunks.push_back({at, size});
        at += 8 + size + (size & 1);
    }
    return chunks;
}

struct Variant {
    std::string name;
    std::string bytes;
    int result;          // expected of the first repair
    int minPackets;      // video packets of track 0 kept at least
};

// Hand-made files that once made the repair hang or write where it must not.
std::vector<Variant> HostileFiles()
{
    auto riff = [](const std::string& body) {
        std::string s = "RIFF0000AVI " + body;
        PutLe32(s, 4, std::uint32_t(s.size() - 8));
        return s;
    };
    auto chunk = [](const std::string& id, const std::string& data) {
        std::string s = id + "0000" + data;
        PutLe32(s, 4, std::uint32_t(data.size()));
        if (data.size() & 1)
            s += '\0';
        return s;
    };
    std::string strh(56, '\0');
    std::memcpy(&strh[0], "vids", 4);
    std::string strl = chunk("LIST", "strl" + chunk("strh", strh));
    std::string hdrl = chunk("LIST", "hdrl" + chunk("avih", std::string(56, '\0')) + strl);
    std::string frame = std::string("\0\0\0\1\x65", 5) + std::string(20, 'x');
    std::string movi = "LIST0000movi" + chunk("00dc", frame) + chunk("00dc", frame);
    std::vector<Variant> v;
    // A 36-byte file whose one chunk size wraps a 32-bit step to zero.
    std::string wrap = riff("LIST0000hdrlavih00000000");
    PutLe32(wrap, 16, 0xFFFFFFF8u);
    PutLe32(wrap, 28, 0xFFFFFFF8u);
    v.push_back({"wrap36", wrap, -2, 0});
    // A stream header too short to hold its length, and one with no strh:
    // nothing may be written into the chunks that follow.
    std::string shortStrh = chunk("LIST", "hdrl" + chunk("LIST", "strl" + chunk("strh", "vids") + chunk("strf", std::string(40, 'S'))));
    v.push_back({"short_strh", riff(shortStrh + movi), 1, 2});
    std::string noStrh = chunk("LIST", "hdrl" + chunk("LIST", "strl" + chunk("strf", std::string(40, 'S'))));
    v.push_back({"no_strh", riff(noStrh + movi), 1, 2});
    // A header list claiming to reach past the file.
    std::string longHdrl = hdrl;
    PutLe32(longHdrl, 4, 0xFFFFFFF0u);
    v.push_back({"long_hdrl", riff(longHdrl + movi), 1, 2});
    v.push_back({"empty", "", -2, 0});
    v.push_back({"header_only", riff(hdrl) + "LIST\xff\xff\xff\xffmovi", -2, 0});
    v.push_back({"not_avi", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), -1, 0});
    return v;
}

}  // namespace

TEST_F(EngineTest, RepairKeepsEveryValidChunkOfDamagedFiles)
{
    m_rec.infRecMs = 10000;
    m_media.audioOn = 1;
    m_media.audioSampleRate = 8000;
    for (int c = 0; c < 2; ++c)
        m_media.channel[c].bitrate = 60000;
    zvdvr::SetAudioSource(m_engine, "audiotestsrc is-live=true");
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitFor([&] { return m_frames[0] >= 21 && m_frames[1] >= 21; }, 10000));  // 1.4 s
    ASSERT_TRUE(ZVDVR_Stop(m_engine, ZVDVR_STOP_WAIT_ALL));
    ASSERT_EQ(Done(INF).size(), 1u);
    const std::string whole = zvtest::ReadFile(Host(Done(INF)[0]));
    std::size_t moviAt = 0;
    std::vector<Chunk> chunks = DataChunks(whole, moviAt);
    ASSERT_GT(chunks.size(), 30u);
    auto videoBefore = [&](std::size_t end) {
        int n = 0;
        for (const Chunk& c : chunks)
            n += c.at + 8 + c.size <= end && whole.compare(c.at, 4, "00dc") == 0;
        return n;
    };
    // A chunk well inside the data, and a cut in the middle of a chunk.
    const Chunk mid = chunks[chunks.size() / 3];
    std::size_t cut = chunks[chunks.size() * 3 / 4].at + 20;
    std::string body = whole.substr(0, cut);

    std::vector<Variant> variants = HostileFiles();
    variants.push_back({"complete", whole, 0, videoBefore(whole.size())});
    variants.push_back({"cut", body, 1, videoBefore(cut)});
    variants.push_back({"cut_first_chunk", whole.substr(0, chunks[0].at + 30), -2, 0});
    variants.push_back({"header_only_real", whole.substr(0, moviAt + 12), -2, 0});
    std::string zeros = body + std::string(3000, '\0');  // cluster of zeros after a power cut
    variants.push_back({"zero_tail", zeros, 1, videoBefore(cut)});
    std::string wrapped = body;
    PutLe32(wrapped, mid.at + 4, 0xFFFFFFF8u);  // 8 + size wraps to 0 in 32 bits
    variants.push_back({"wrapping_size", wrapped, 1, videoBefore(cut) - 1});
    std::string unknown = body;
    std::memcpy(&unknown[mid.at], "zzzz", 4);
    variants.push_back({"unknown_fourcc", unknown, 1, videoBefore(cut) - 1});
    std::string oversize = body;
    PutLe32(oversize, mid.at + 4, mid.size * 3 + 16);  // still inside the file
    variants.push_back({"oversize", oversize, 1, videoBefore(cut) - 1});
    // A sound chunk grown over the pictures after it: they all stay, for a
    // reader of the index and for one walking the chunks alike.
    std::size_t sound = chunks.size() / 3;
    while (whole.compare(chunks[sound].at + 2, 2, "wb") != 0)
        ++sound;
    ASSERT_LT(chunks[sound].at + 8 + chunks[sound].size * 3, cut);
    std::string soundOver = body;
    PutLe32(soundOver, chunks[sound].at + 4, chunks[sound].size * 3);
    variants.push_back({"oversize_sound", soundOver, 1, videoBefore(cut)});
    for (const Chunk& c : chunks)
        if (c.size & 1) {
            // Cut right after an odd chunk, before its pad byte.
            variants.push_back({"odd_end", whole.substr(0, c.at + 8 + c.size), 1, videoBefore(c.at + 8 + c.size)});
            break;
        }

    const char* seeds = std::getenv("ZV_REPAIR_SEEDS");
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        if (seeds)
            zvtest::WriteFile(std::string(seeds) + "/" + v.name + ".avi", v.bytes);
        const std::string board = "/mnt/mmc/NORMAL/" + v.name + ".tmp";
        zvtest::WriteFile(Host(board), v.bytes);
        const zvdvr::AviRepairPlan plan =
            zvdvr::PlanAviRepair(reinterpret_cast<const std::uint8_t*>(v.bytes.data()), v.bytes.size());
        ASSERT_EQ(ZVDVR_RepairFile(board.c_str()), v.result);
        if (v.result == -2) {
            EXPECT_FALSE(std::filesystem::exists(Host(board)));
            continue;
        }
        std::string repaired = zvtest::ReadFile(Host(board));
        if (v.result <= 0) {
            EXPECT_EQ(repaired, v.bytes) << "left untouched";
            continue;
        }
        EXPECT_EQ(repaired.size() % 2, 0u) << "the index at an even offset";
        // Frame data is never written: the kept bytes differ only in the headers.
        std::size_t at = v.bytes.find("movi") + 4;
        ASSERT_NE(at, std::string::npos);
        std::size_t same = std::min(repaired.size(), v.bytes.size()) - at;
        ASSERT_NE(repaired.find("idx1", at), std::string::npos);
        ASSERT_GE(plan.keep, at);
        same = std::min(same, std::size_t(plan.keep) - at);
        // Only the JUNK headers over damaged stretches change in the data.
        std::string expected = v.bytes;
        for (const auto& [offset, value] : plan.fields)
            if (offset >= at && offset + 4 <= at + same)
                PutLe32(expected, offset, value);
        EXPECT_EQ(repaired.compare(at, same, expected, at, same), 0) << "data changed";
        EXPECT_EQ(ZVDVR_RepairFile(board.c_str()), 0) << "a second repair";
        EXPECT_EQ(zvtest::ReadFile(Host(board)), repaired) << "a second repair changed the file";
        if (v.name == "long_hdrl") {
            EXPECT_EQ(Le32(repaired, repaired.find("strh") + 8 + 32), 2u) << "frame count in the stream header";
            continue;
        }
        if (v.name == "short_strh" || v.name == "no_strh") {
            EXPECT_NE(repaired.find(std::string(40, 'S')), std::string::npos) << "the stream format was overwritten";
            continue;
        }
        FileInfo info = ProbeFile(Host(board));
        ASSERT_TRUE(info.ok);
        ASSERT_EQ(info.streams.size(), 3u);
        EXPECT_GE(info.streams[0].packets, v.minPackets);
        EXPECT_TRUE(info.streams[0].firstIsKey);
        EXPECT_LE(info.streams[0].keyPackets, info.streams[0].packets / 10 + 1) << "key frames from the IDR units";
        EXPECT_EQ(FfprobeStreams(Host(board)).size(), 3u);
        // A file cut before its first sound chunk has no sound to end.
        bool hasSound = false;
        for (const Chunk& c : chunks)
            hasSound = hasSound || (c.at + 8 + c.size <= v.bytes.size() && whole.compare(c.at + 2, 2, "wb") == 0);
        if ((v.name == "cut" || v.name == "zero_tail" || v.name == "odd_end") && hasSound) {
            // The sound ends with the front camera's picture: never short of
            // it (silence makes up to the sample). It may run past it when
            // the cut took the front camera's last frames after the sound
            // that went with them (sound is written in whole chunks as the
            // pictures of either camera reach it, and a repair keeps every
            // whole chunk), by a few of its frames at most.
            std::size_t strh = whole.find("strh") + 8;
            double frame = double(Le32(whole, strh + 20)) / Le32(whole, strh + 24);
            double picture = info.streams[0].packets * frame;
            ASSERT_EQ(info.streams[2].type, "audio");
            EXPECT_GE(info.streams[2].seconds, picture - 1.0 / info.streams[2].sampleRate - 1e-9);
            EXPECT_LT(info.streams[2].seconds, picture + 4 * frame);
        }
    }
}

// What a kill leaves of the file being written: its header from the start,
// then everything but about the last second, which repair makes playable.
TEST_F(EngineTest, OpenFileOnTheCardLagsAtMostASecond)
{
    m_rec.infRecMs = 20000;
    for (int c = 0; c < 2; ++c)
        m_media.channel[c].bitrate = 20000;  // far less than the muxer's buffer in a second
    ASSERT_TRUE(Record());
    ASSERT_TRUE(WaitFor([&] { return !Named(INF).empty() && m_frames[0] > 0; }, 3000));
    const std::string file = Host(Named(INF)[0]);
    // The header is on the card long before the file's 20 s end.
    EXPECT_TRUE(WaitFor([&] { return zvtest::ReadFile(file).substr(0, 4) == "RIFF"; }, 5000))
        << "header on the card at once";

    ASSERT_TRUE(WaitFor([&] { return m_frames[0] >= 38; }, 15000));  // 2.5 s
    long frames = m_frames[0];
    zvtest::WriteFile(Host("/mnt/mmc/NORMAL/killed.tmp"), zvtest::ReadFile(file));
    ASSERT_TRUE(ZVDVR_Stop(m_engine, 0));
    ASSERT_EQ(ZVDVR_RepairFile("/mnt/mmc/NORMAL/killed.tmp"), 1);
    auto numbers = DecodeFrameNumbers(Host("/mnt/mmc/NORMAL/killed.tmp"), 2);
    ASSERT_EQ(numbers.size(), 2u);
    ASSERT_FALSE(numbers[0].empty());
    EXPECT_EQ(numbers[0].front(), 0);
    // One second of 15 fps, and a frame or two on their way through the encoder.
    EXPECT_GE(numbers[0].back(), frames - 15 - 3);
}
