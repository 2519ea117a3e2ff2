// H.264 encoding of one channel through GStreamer.
#include "video_encoder.h"

#include "zv_trace.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace zvdvr {

// vsnprintf cuts text longer than 511 characters to fit the 512-byte buffer instead of writing
// past it, so a longer description comes back truncated.
std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// call_once runs gst_init a single time, even when several threads start encoders at once.
void EnsureGstInit()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// gst_parse_launch can return a pipeline and set an error at the same time. Both cases are refused
// here, and any partial pipeline is unreffed. The trace shows the error text, or the description
// when there is no error object.
GstElement* LaunchPipeline(const std::string& description, const char* what)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline && !error)
        return pipeline;
    ZV_TRACE(ZV_TRACE_ERROR, "%s pipeline failed: %s\n", what, error ? error->message : description.c_str());
    if (error)
        g_error_free(error);
    if (pipeline)
        gst_object_unref(pipeline);
    return nullptr;
}

// The destructor tears down without draining, so queued packets may be lost.
VideoEncoder::~VideoEncoder() { stop(0); }

// start resets the per-stream state before it builds the pipeline. Rotation 180 combined with a
// mirror equals a vertical flip, which is why that case maps to "vert".
bool VideoEncoder::start(const VideoEncoderConfig& config, std::int64_t epochNs, Sink sink, CutClock* cuts)
{
    EnsureGstInit();
    m_config = config;
    m_epochNs = epochNs;
    m_out = std::move(sink);
    m_lastPts = -1;
    m_cuts = cuts;
    m_lastCut = CutClock::kNone;
    const char* flip = nullptr;
    if (config.rotation == 180 && config.mirror)
        flip = "vert";
    else if (config.rotation == 180)
        flip = "180";
    else if (config.mirror)
        flip = "horiz";
    // This converts the key interval from milliseconds to frames, rounding up, with a minimum of
    // 1. For 1000 ms at 30 fps: (30000+999)/1000 = 30. For 500 ms at 25 fps: (12500+999)/1000 =
    // 13. The 64-bit product keeps large values from overflowing.
    int keyInt = std::max(1, int((std::int64_t(config.keyIntervalMs) * config.fps + 999) / 1000));
    std::string desc = Format("appsrc name=src format=time is-live=false block=false max-bytes=0 "
                              "caps=video/x-raw,format=I420,width=%d,height=%d,framerate=%d/1 ! ",
        config.inWidth, config.inHeight, config.fps);
    if (flip)
        desc += Format("videoflip video-direction=%s ! ", flip);
    if (config.outWidth != config.inWidth || config.outHeight != config.inHeight)
        desc += Format("videoscale ! video/x-raw,width=%d,height=%d ! ", config.outWidth, config.outHeight);
    // x264enc takes kbit/s: 4000000 bit/s becomes 4000, and anything below 1000 becomes 1.
    desc += Format("x264enc speed-preset=ultrafast tune=zerolatency key-int-max=%d bitrate=%d",
        keyInt, std::max(1, config.bitrate / 1000));
    if (config.qp > 0)
        desc += Format(" qp-min=%d", config.qp);
    // config-interval=-1 makes h264parse repeat the parameter sets with every key frame.
    // Access-unit alignment makes each appsink sample one whole picture.
    desc += " ! h264parse config-interval=-1 ! video/x-h264,stream-format=byte-stream,alignment=au ! "
            "appsink name=sink sync=false emit-signals=false";
    m_pipeline = LaunchPipeline(desc, "encoder");
    if (!m_pipeline)
        return false;
    // gst_bin_get_by_name returns new references; stop() releases them.
    m_src = gst_bin_get_by_name(GST_BIN(m_pipeline), "src");
    m_sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
    {
        // The mutex is held because requestKeyFrame may run on another thread.
        std::lock_guard<std::mutex> lock(m_keyMutex);
        m_keyTimes.clear();
    }
    GstAppSinkCallbacks callbacks{};
    // A lambda with no captures converts to the C function pointer the appsink expects. onSample's
    // int is cast back to GstFlowReturn.
    callbacks.new_sample = [](GstAppSink* sink, gpointer self) -> GstFlowReturn {
        return GstFlowReturn(onSample(GST_ELEMENT(sink), self));
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &callbacks, this, nullptr);
    // stop(0) releases the pipeline, src and sink, so running() reports false after a failed
    // start.
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        ZV_TRACE(ZV_TRACE_ERROR, "encoder of track %d does not start\n", config.track);
        stop(0);
        return false;
    }
    return true;
}

// onSample runs on GStreamer's streaming thread; `self` is the encoder registered with the
// callbacks in start().
int VideoEncoder::onSample(GstElement* element, void* selfPtr)
{
    auto* self = static_cast<VideoEncoder*>(selfPtr);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(element));
    if (!sample)
        return GST_FLOW_EOS;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    const GstSegment* segment = gst_sample_get_segment(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        auto packet = std::make_shared<Packet>();
        packet->track = self->m_config.track;
        // x264enc shifts its output segment; the running time is what we pushed.
        GstClockTime pts = GST_BUFFER_PTS(buffer);
        // Example: with epoch 1,000,000,000 ns and a frame pushed at pts 40 ms, running is
        // 40,000,000 and timeNs becomes 1,040,000,000.
        guint64 running = segment ? gst_segment_to_running_time(segment, GST_FORMAT_TIME, pts) : pts;
        packet->timeNs = self->m_epochNs + std::int64_t(running);
        packet->key = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
        // The bytes are copied before unmapping, so the packet owns its data after the sample is
        // released.
        packet->bytes.assign(map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
        if (self->m_out)
            self->m_out(std::move(packet));
    }
    gst_sample_unref(sample);
    // A sample whose buffer cannot be mapped is dropped, and the stream goes on.
    return GST_FLOW_OK;
}

bool VideoEncoder::push(const std::uint8_t* i420, std::size_t size, std::int64_t timeNs)
{
    if (!m_src)
        return false;
    // Frames before the epoch all clamp to pts 0. With m_lastPts at -1, the first of them is
    // accepted and later ones, also at 0, are refused.
    std::int64_t pts = std::max<std::int64_t>(0, timeNs - m_epochNs);
    if (pts <= m_lastPts)
        return false;  // a frame out of order would break the stream's timeline
    m_lastPts = pts;
    bool key = false;
    if (m_cuts) {
        // Decided here, on the frame's own time, before the frame goes in.
        m_cuts->noteFrame(timeNs);
        std::int64_t cut = m_cuts->cutBefore(timeNs);
        // Only a cut newer than the last one handled forces a key frame, so each cut yields
        // exactly one.
        if (cut != CutClock::kNone && cut > m_lastCut) {
            m_lastCut = cut;
            key = true;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_keyMutex);
        // Slack widens the window: requests due up to `slack` after this frame are served by it.
        // Every due request is erased, so several of them collapse into one key frame.
        std::int64_t slack = m_cuts ? m_cuts->slack() : 0;
        while (!m_keyTimes.empty() && *m_keyTimes.begin() <= timeNs + slack) {
            m_keyTimes.erase(m_keyTimes.begin());
            key = true;
        }
    }
    if (key) {
        // A downstream request travels with the frames and reaches the
        // encoder right before this one, which becomes a key frame. (An
        // upstream request carries a running time that the encoder's base
        // class compares with its own shifted output times: after the first
        // one, it takes every later request as already served.)
        gst_element_send_event(m_src, gst_video_event_new_downstream_force_key_unit(
            GstClockTime(pts), GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, TRUE, 0));
    }
    // The frame is copied into a new buffer. Its duration is one frame period, with fps clamped to
    // at least 1 so the division cannot be by zero.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    gst_buffer_fill(buffer, 0, i420, size);
    GST_BUFFER_PTS(buffer) = GstClockTime(pts);
    GST_BUFFER_DURATION(buffer) = GST_SECOND / std::max(1, m_config.fps);
    // gst_app_src_push_buffer takes ownership of the buffer.
    return gst_app_src_push_buffer(GST_APP_SRC(m_src), buffer) == GST_FLOW_OK;
}

void VideoEncoder::requestKeyFrame(std::int64_t timeNs)
{
    // The feeding thread turns it into a key frame on the first frame at or
    // after the time (a time already past: the next frame).
    std::lock_guard<std::mutex> lock(m_keyMutex);
    // The set stores each time once, so repeated requests for the same time are merged.
    m_keyTimes.insert(timeNs);
}

// stop does nothing when the encoder is not running. When draining, it sends end-of-stream and
// waits up to drainMs for EOS or an error on the bus, while the appsink callback keeps delivering
// packets.
void VideoEncoder::stop(int drainMs)
{
    if (!m_pipeline)
        return;
    if (drainMs > 0 && m_src) {
        gst_app_src_end_of_stream(GST_APP_SRC(m_src));
        GstBus* bus = gst_element_get_bus(m_pipeline);
        GstMessage* msg = gst_bus_timed_pop_filtered(bus, GstClockTime(drainMs) * GST_MSECOND,
            GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (msg)
            gst_message_unref(msg);
        gst_object_unref(bus);
    }
    if (m_sink)
        gst_object_unref(m_sink);
    m_sink = nullptr;
    // Moving to NULL stops the streaming thread before src and the pipeline are released. The
    // chained assignment below clears both pointers.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    if (m_src)
        gst_object_unref(m_src);
    gst_object_unref(m_pipeline);
    m_pipeline = m_src = nullptr;
}

}  // namespace zvdvr
