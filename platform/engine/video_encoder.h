// H.264 encoder of one picture stream: appsrc ! [videoflip] ! [videoscale]
// ! x264enc ! h264parse ! byte-stream caps ! appsink.
// Thread contract: push() from one feeding thread (the channel's capture
// thread); the packet sink is called on GStreamer's streaming thread;
// requestKeyFrame from any thread (it only notes the time); start/stop
// from one controlling thread while nothing is pushed.
#pragma once

#include "cut_clock.h"
#include "packet.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>

typedef struct _GstElement GstElement;

namespace zvdvr {

struct VideoEncoderConfig {
    int track = 0;
    int inWidth = 0, inHeight = 0;     // frames pushed
    int outWidth = 0, outHeight = 0;   // encoded (scaled when different)
    int fps = 30;
    int bitrate = 4000000;             // bit/s
    int qp = 0;                        // lowest quantiser, 0 = encoder's choice
    int keyIntervalMs = 1000;
    int rotation = 0;                  // 0 or 180
    bool mirror = false;
};

class VideoEncoder {
public:
    using Sink = std::function<void(PacketPtr)>;
    ~VideoEncoder();
    // `epochNs`: CLOCK_MONOTONIC time of stream time 0. `cuts` (may be
    // null) says which frames begin a new file: those become key frames.
    bool start(const VideoEncoderConfig& config, std::int64_t epochNs, Sink sink, CutClock* cuts = nullptr);
    // Copies one I420 frame in. Frames must come in time order.
    bool push(const std::uint8_t* i420, std::size_t size, std::int64_t timeNs);
    // The first frame at or after `timeNs` becomes a key frame.
    void requestKeyFrame(std::int64_t timeNs);
    // Ends the stream and waits up to `drainMs` for the last packets.
    void stop(int drainMs);
    bool running() const { return m_pipeline != nullptr; }

private:
    static int onSample(GstElement* sink, void* self);
    GstElement* m_pipeline = nullptr;
    GstElement* m_src = nullptr;
    GstElement* m_sink = nullptr;
    std::mutex m_keyMutex;
    std::set<std::int64_t> m_keyTimes;   // from requestKeyFrame(), under m_keyMutex
    VideoEncoderConfig m_config;
    std::int64_t m_epochNs = 0;
    std::int64_t m_lastPts = -1;
    CutClock* m_cuts = nullptr;
    std::int64_t m_lastCut = CutClock::kNone;   // feeding thread only
    Sink m_out;
};

// GStreamer is initialised once per process.
void EnsureGstInit();
// Builds a pipeline from its description; null (with an error trace line
// naming `what`) when GStreamer refuses it.
GstElement* LaunchPipeline(const std::string& description, const char* what);
// printf into a std::string (pipeline descriptions).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zvdvr
