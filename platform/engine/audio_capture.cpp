// Microphone capture through GStreamer.
#include "audio_capture.h"

#include "video_encoder.h"
#include "zv_trace.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <ctime>

namespace zvdvr {

AudioCapture::~AudioCapture() { stop(); }

// Channels and rate are clamped to at least 1, because they later divide the buffer size and the
// sample count. The clock is reset so a restart carries no mapping over from the previous run.
bool AudioCapture::start(const std::string& source, int rate, int channels, Sink sink)
{
    EnsureGstInit();
    m_channels = channels > 0 ? channels : 1;
    m_rate = rate > 0 ? rate : 1;
    m_clock.reset();
    m_out = std::move(sink);
    // An empty source means the ALSA default. The rest converts to interleaved signed 16-bit
    // little-endian samples. With sync=false the appsink hands samples on as they arrive rather
    // than waiting on the clock.
    std::string desc = (source.empty() ? std::string("alsasrc device=default") : source) +
        Format(" ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,layout=interleaved,rate=%d,channels=%d ! "
               "appsink name=sink sync=false emit-signals=false",
            rate, m_channels);
    m_pipeline = LaunchPipeline(desc, "audio");
    if (!m_pipeline)
        return false;
    // Audio times must be on the cameras' clock: CLOCK_MONOTONIC.
    GstClock* clock = gst_system_clock_obtain();
    // The pipeline takes its own reference to the clock, so the one obtained here is dropped.
    g_object_set(clock, "clock-type", GST_CLOCK_TYPE_MONOTONIC, nullptr);
    gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), clock);
    gst_object_unref(clock);
    // gst_bin_get_by_name returns a new reference, which stop() releases.
    m_sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    // A capture-free lambda converts to the C callback type, and `this` arrives as the user data.
    callbacks.new_sample = [](GstAppSink* appsink, gpointer selfPtr) -> GstFlowReturn {
        auto* self = static_cast<AudioCapture*>(selfPtr);
        GstSample* sample = gst_app_sink_pull_sample(appsink);
        if (!sample)
            return GST_FLOW_EOS;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        const GstSegment* segment = gst_sample_get_segment(sample);
        GstMapInfo map;
        if (buffer && GST_BUFFER_PTS_IS_VALID(buffer) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            auto packet = std::make_shared<Packet>();
            packet->track = kTrackAudio;
            guint64 running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
            // Base time plus running time gives the absolute time on the pipeline clock, which is
            // the monotonic clock set above.
            packet->timeNs = std::int64_t(gst_element_get_base_time(self->m_pipeline) + running);
            // Sample frames are bytes divided by 2 bytes times channels: 3840 bytes of stereo give
            // 960 frames.
            packet->samples = std::int64_t(map.size / (2 * self->m_channels));
            self->keepOnMonotonicClock(*packet);
            packet->bytes.assign(map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
            if (self->m_out)
                self->m_out(std::move(packet));
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &callbacks, this, nullptr);
    // For a pending or successful change, waits up to 2 s for the change to settle. Only a
    // failure, immediate or after waiting, tears the pipeline down.
    GstStateChangeReturn r = gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    if (r == GST_STATE_CHANGE_ASYNC || r == GST_STATE_CHANGE_NO_PREROLL || r == GST_STATE_CHANGE_SUCCESS) {
        GstState state;
        r = gst_element_get_state(m_pipeline, &state, nullptr, 2 * GST_SECOND);
    }
    if (r == GST_STATE_CHANGE_FAILURE) {
        ZV_TRACE(ZV_TRACE_ERROR, "audio capture does not start; recording without sound\n");
        stop();
        return false;
    }
    return true;
}

void AudioCapture::keepOnMonotonicClock(Packet& packet)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::int64_t nowNs = std::int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    bool firstOff = false;
    // The packet's duration in ns is samples times 1e9 divided by the rate: 960 frames at 48000 Hz
    // give 20,000,000 ns.
    std::int64_t mapped = m_clock.map(packet.timeNs, packet.samples * 1000000000LL / m_rate, nowNs, &firstOff);
    if (firstOff)
        ZV_TRACE(ZV_TRACE_ERROR, "sound time stamps are %lld ms off the camera clock; stamping on arrival\n",
            static_cast<long long>((packet.timeNs - nowNs) / 1000000));
    packet.timeNs = mapped;
}

void AudioCapture::stop()
{
    if (!m_pipeline)
        return;
    // Moving to NULL stops the streaming thread before unref, so the callback no longer runs with
    // this object.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    if (m_sink)
        gst_object_unref(m_sink);
    gst_object_unref(m_pipeline);
    // Clearing both pointers makes a second stop(), such as the destructor's, return at once.
    m_pipeline = m_sink = nullptr;
}

}  // namespace zvdvr
