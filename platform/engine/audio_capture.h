// Microphone capture: 16-bit PCM from ALSA "default" (or a replacement
// source given by tests) into packets on the engine's clock.
// Thread contract: start/stop from the engine's control thread; the sink is
// called on GStreamer's streaming thread.
#pragma once

#include "packet.h"
#include "sound_clock.h"

#include <functional>
#include <string>

typedef struct _GstElement GstElement;

namespace zvdvr {

class AudioCapture {
public:
    using Sink = std::function<void(PacketPtr)>;
    ~AudioCapture();
    // `source`: a GStreamer source description, "" for ALSA "default".
    bool start(const std::string& source, int rate, int channels, Sink sink);
    void stop();

private:
    void keepOnMonotonicClock(Packet& packet);

    GstElement* m_pipeline = nullptr;
    GstElement* m_sink = nullptr;
    int m_channels = 1;
    int m_rate = 1;
    SoundClock m_clock;  // streaming thread only
    Sink m_out;
};

}  // namespace zvdvr
