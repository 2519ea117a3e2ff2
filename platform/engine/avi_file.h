// One AVI file being written through libavformat: several H.264 video
// tracks and a PCM track (OpenDML index past 1 GB comes with the muxer).
// What is written reaches the card as it goes: the header at once, then the
// data at least once a second (flushed and synced), so a power cut loses at
// most about the last second; repair rebuilds the missing index.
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
    // Writes the index, syncs and closes; the file is complete afterwards.
    bool close();
    bool isOpen() const { return m_ctx != nullptr; }
    // How often written data is synced to the card (tests shorten it).
    void setSyncInterval(std::int64_t ns) { m_syncIntervalNs = ns; }

    // libavformat's output callbacks (`self` is the AviFile).
    static int writeOut(void* self, const std::uint8_t* data, int size);
    static std::int64_t seekOut(void* self, std::int64_t offset, int whence);

private:
    // Hands what the muxer holds to the kernel and waits until it is on the card.
    bool sync();
    void release();

    AVFormatContext* m_ctx = nullptr;
    int m_fd = -1;
    bool m_ioError = false;
    std::int64_t m_syncIntervalNs = 1000000000LL;
    std::int64_t m_lastSyncNs = 0;
    std::vector<std::int64_t> m_next;  // per track: lowest index still free
};

}  // namespace zvdvr
