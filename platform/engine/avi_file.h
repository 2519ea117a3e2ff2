// One AVI file being written through libavformat: several H.264 video
// tracks and a PCM track (OpenDML index past 1 GB comes with the muxer).
// Thread contract: used by the writer thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;

namespace zvdvr {

struct AviTrack {
    bool video = true;
    int width = 0, height = 0, fps = 30;   // video
    int sampleRate = 0, channels = 1;      // audio (16-bit PCM)
};

class AviFile {
public:
    ~AviFile();
    // `hostPath` is where the file goes on this machine.
    bool open(const std::string& hostPath, const std::vector<AviTrack>& tracks);
    // Video: `index` is the frame number from the file's start. Audio: the
    // sample number. Returns false when the muxer refused the packet.
    bool write(int track, const std::uint8_t* data, std::size_t size, std::int64_t index, std::int64_t duration, bool key);
    // Writes the index and closes; the file is complete afterwards.
    bool close();
    bool isOpen() const { return m_ctx != nullptr; }

private:
    AVFormatContext* m_ctx = nullptr;
    std::vector<std::int64_t> m_next;  // per track: lowest index still free
};

}  // namespace zvdvr
