// The engine behind a ZVDVR_HANDLE: per channel a capture thread feeding the
// frame stamp, motion and lane detection, preview and the encoders; the
// microphone; the file writer.
// Thread contract: the ZVDVR_* calls may come from any thread; Record, Stop,
// SetParam and Destroy are serialised by m_control. Capture threads own
// their channel's source, detector and encoder input.
#pragma once

#include "audio_capture.h"
#include "frame_source.h"
#include "lane_detector.h"
#include "motion_detector.h"
#include "preview.h"
#include "rec_writer.h"
#include "video_encoder.h"
#include "zvdvr.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zvdvr {

class Engine {
public:
    explicit Engine(const ZVDVR_CALLBACK& callbacks);
    ~Engine();

    bool setDisplay(const ZVDVR_DISPLAY_PARAM& display);
    bool setParam(const ZVDVR_REC_PARAM& rec, const ZVDVR_MEDIA_PARAM& media);
    bool record();
    bool stop(int flushMs);
    bool running() const { return m_running.load(); }

    RecWriter& writer() { return m_writer; }
    bool enableMotion(int channel, bool on);
    LaneDetector& lanes() { return m_lanes; }
    bool putData(const void* data, int size);
    void setAudioExtTrans(bool on) { m_audioExt = on; }
    // Stills of the channels whose JPEG capture is on, from their next frame.
    void takeStills(bool event);

    // Replacements used by tests and benchmarks.
    void setFrameSourceFactory(FrameSourceFactory factory);
    void setAudioSource(const std::string& launch);

private:
    struct Channel {
        int index = 0;
        ZVDVR_CHANNEL_PARAM param{};
        std::unique_ptr<FrameSource> source;
        VideoEncoder encoder;
        VideoEncoder subEncoder;   // sub stream of this channel, when recorded
        bool hasSub = false;
        MotionDetector motion;
        std::atomic<bool> motionOn{false};
        std::atomic<int> stillWanted{0};  // bit 0 event still, bit 1 user still
        std::thread thread;
    };

    void capture(Channel& ch);
    void reportStop();

    ZVDVR_CALLBACK m_callbacks;
    std::mutex m_control;
    bool m_haveParam = false;
    ZVDVR_REC_PARAM m_rec{};
    ZVDVR_MEDIA_PARAM m_media{};
    std::unique_ptr<Channel> m_channels[ZVDVR_MAX_CHANNELS];
    int m_channelCount = 0;
    AudioCapture m_audio;
    RecWriter m_writer;
    Preview m_preview;
    LaneDetector m_lanes;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopReported{false};
    std::atomic<bool> m_audioExt{false};
    std::atomic<bool> m_motionWanted[ZVDVR_MAX_CHANNELS] = {};
    std::int64_t m_epochNs = 0;
    FrameSourceFactory m_factory;
    std::string m_audioSource;
};

std::int64_t MonotonicNow();

}  // namespace zvdvr
