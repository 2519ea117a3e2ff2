// A recorder stand-in for the engine's tests: builds parameter records,
// answers the naming callbacks with paths under a temporary card, records
// every callback, and reads the finished files back.
#pragma once

#include "engine_hooks.h"
#include "temp_board.h"
#include "zvdvr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace enginetest {

enum Kind { INF, EVT, PRK, EVTJPG, USRJPG, USR, BACKUP, SUB, KIND_COUNT };

struct FileInfo {
    struct Stream {
        std::string type;    // "video", "audio"
        std::string codec;
        int width = 0, height = 0;
        int packets = 0;         // non-empty packets
        int keyPackets = 0;
        std::vector<long> tags;  // the two bytes before the last of each packet (the writer test's frame numbers)
        bool firstIsKey = false;
        int sampleRate = 0;
        double seconds = 0;      // audio: samples / rate
    };
    bool ok = false;
    std::vector<Stream> streams;
    std::vector<std::vector<std::uint8_t>> dataRecords;   // from the data track, in order
};

// Streams, packets and data records of a recording, read with libavformat.
FileInfo ProbeFile(const std::string& hostPath);
// Frame numbers of the test pattern in video track `track`, decoded through
// avidemux ! queue2 ! h264parse ! avdec_h264 (every video track of the file
// is decoded at once). Empty when the file does not play to its end.
// `turned`: tracks whose pictures are turned by 180 degrees (read turned back).
std::vector<std::vector<long>> DecodeFrameNumbers(const std::string& hostPath, int videoTracks,
    std::vector<bool> turned = {});
// "codec_type,codec_name" of every stream as ffprobe reports it.
std::vector<std::string> FfprobeStreams(const std::string& hostPath);

class EngineTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Two channels of 160x120 at 15 fps, no sound, continuous files of 1 s.
    void DefaultParams(int channels = 2);
    // Frame sources for the next Record (default: numbered moving pattern).
    void UseSources(std::function<zvdvr::TestPatternOptions(int channel)> options);
    bool Record();

    // Waits until `done` has at least `count` entries of `kind`.
    bool WaitDone(Kind kind, std::size_t count, int timeoutMs);
    // True once `condition` holds, checked at every file event and frame.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
    // Counts a stamped frame of `channel` (0..3) and wakes WaitFor.
    void CountFrame(int channel);
    std::vector<std::string> Named(Kind kind);
    std::vector<std::string> Done(Kind kind);
    std::string Host(const std::string& boardPath) const { return m_root.host(boardPath); }

    zvtest::TempBoardRoot m_root;
    ZVDVR_HANDLE m_engine = nullptr;
    ZVDVR_CALLBACK m_callbacks{};
    ZVDVR_REC_PARAM m_rec{};
    ZVDVR_MEDIA_PARAM m_media{};
    std::function<zvdvr::TestPatternOptions(int)> m_sourceOptions;

    // Callback records.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_named[KIND_COUNT];
    std::vector<std::string> m_done[KIND_COUNT];
    std::vector<int> m_namedIndex[KIND_COUNT];
    int m_failNames[KIND_COUNT] = {};     // refuse this many names of a kind
    std::atomic<int> m_stops{0};
    std::atomic<int> m_motion{0};
    std::atomic<int> m_noMotion{0};
    std::atomic<long> m_frames[4] = {};   // frames stamped per channel
    std::vector<int> m_ldws;              // 0 none, 1 left, 2 right, 3 calibration time-out
    std::vector<ZVDVR_LDWS_INFO> m_ldwsInfo;
    int m_nameCounter = 0;

    static EngineTest* s_current;
};

}  // namespace enginetest
