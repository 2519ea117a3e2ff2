// One encoded unit on its way from an encoder to the files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zvdvr {

// Track ids inside the engine: main video of channels 0..3, sub-stream
// video 0..1, then the microphone.
enum {
    kTrackVideo0 = 0,
    kTrackSub0 = 4,
    kTrackAudio = 6,
    kTrackCount = 7,
};

struct Packet {
    int track = 0;
    std::int64_t timeNs = 0;   // CLOCK_MONOTONIC of the first sample / the frame
    std::int64_t samples = 0;  // audio: samples per channel in `bytes`
    bool key = false;          // video: an IDR access unit with SPS and PPS
    std::vector<std::uint8_t> bytes;
};
using PacketPtr = std::shared_ptr<Packet>;

inline bool IsVideoTrack(int track) { return track >= 0 && track < kTrackAudio; }

}  // namespace zvdvr
