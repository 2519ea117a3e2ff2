// Fast forward and rewind (one-second seeks in a thread of their own),
// moving the video windows while playing, and push mode.
//
// Thread contract: the trick record is process-wide; its thread is started
// and joined by the control thread and seeks the pipeline of the handle it
// was started for. Push data comes from the control thread.
#include "board.h"
#include "board_fb.h"
#include "zvmp_priv.h"

#include <gst/app/gstappsrc.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Runs fast forward and rewind as a loop on one worker thread that seeks the pipeline one second
// at a time, pauses so the picture is held, sleeps and resumes, until it is switched off or an end
// of the recording is reached. ZVMPGst_FF and ZVMPGst_Rewind start it through StartTrick and end
// it through mpgst_trick_stop, which wakes the sleep and joins the thread. The process-wide
// TrickRecord carries the direction, step and interval that the caller and the worker share. The
// file also moves the two video sink windows of a playing pipeline while the framebuffer holds its
// picture. For push mode it builds caps and sets up appsrc elements, then feeds caller buffers or
// end-of-stream into them.
enum TrickState { TRICK_NONE = 0, TRICK_FF = 1, TRICK_REWIND = 2 };

// One trick play at a time per process.
struct TrickRecord {
    // Held while state changes, so the predicate in TrickSleep cannot miss a switch-off that
    // mpgst_trick_stop announces through wake.
    std::mutex lock;
    std::condition_variable wake;
    // TRICK_NONE ends the loop; callers set it, and so does the worker itself after a failed seek
    // or on reaching an end.
    std::atomic<int> state{TRICK_NONE};
    // Milliseconds added to the position each round: +1000 for fast forward, -1000 for rewind.
    std::atomic<int> step{0};
    std::thread thread;
    // True from StartTrick until the worker finishes; while it is set, a new start only changes
    // direction and creates no second thread.
    std::atomic<bool> running{false};
    // How long each sought picture stays paused, in milliseconds; read afresh before every sleep.
    std::atomic<int> intervalMs{500};
};

// The function-local static is built on first use and shared by every handle.
TrickRecord& Trick()
{
    static TrickRecord record;
    return record;
}

// Waits `ms` unless the trick play is switched off first.
void TrickSleep(int ms)
{
    TrickRecord& t = Trick();
    std::unique_lock<std::mutex> lock(t.lock);
    // Returns early once the state becomes TRICK_NONE; a direction change from StartTrick sends no
    // notification, so it takes effect after the current sleep.
    t.wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return t.state.load() == TRICK_NONE; });
}

void mpgst_trick_task(ZVMPContext* handle)
{
    TrickRecord& t = Trick();
    GstState state = GST_STATE_VOID_PENDING;
    gst_element_get_state(handle->gst.pipeline, &state, nullptr, GST_CLOCK_TIME_NONE);
    // The paused state found at the start is restored when the loop ends; the pipeline is resumed
    // here so that the seeks show frames.
    bool paused = state == GST_STATE_PAUSED;
    if (paused)
        mpgst_stream_resume(handle);
    mpgst_stream_volume(handle, 0.0);
    int position = 0, length = 0;
    mpgst_stream_position(handle, &position);
    mpgst_stream_length(handle, &length);
    // Example, fast forward from 10000 ms: seeks to 11000, 12000 and so on. With a length of
    // 60000, a position of 59600 is pulled back to 59500, sought once more, and the loop ends.
    while (t.state.load() == TRICK_FF || t.state.load() == TRICK_REWIND) {
        position += t.step.load();
        // The picture stops at either end of the recording instead of
        // seeking past it.
        bool atEnd = false;
        // A length of 0 (unknown) disables the clamp at the end, so only the start is guarded.
        if (length > 0 && position >= length - 500) {
            position = std::max(0, length - 500);
            atEnd = true;
        }
        // Rewinding from 500 ms gives -500, which becomes 0; that position is shown once and then
        // the trick play stops.
        if (position <= 0) {
            position = 0;
            atEnd = true;
        }
        // A failed seek ends the trick play but still falls through to the restore steps below.
        if (!mpgst_stream_seek(handle, position)) {
            t.state = TRICK_NONE;
            break;
        }
        mpgst_stream_pause(handle);
        if (atEnd) {
            t.state = TRICK_NONE;
            break;
        }
        // During the sleep the paused picture stays on screen.
        TrickSleep(t.intervalMs.load());
        mpgst_stream_resume(handle);
    }
    // Volume goes back to 1.0 rather than to whatever level it had before the trick play.
    if (paused)
        mpgst_stream_pause(handle);
    else
        mpgst_stream_resume(handle);
    mpgst_stream_volume(handle, 1.0);
    // Cleared last, so StartTrick sees the thread as finished only after every restore step has
    // run.
    t.running = false;
}

// Returns 1 when a thread was started or a running one was redirected, and 0 when the thread could
// not be created. Example: calling FF during a rewind flips step to +1000 for the same thread.
int StartTrick(ZVMPContext* handle, int state, int step)
{
    TrickRecord& t = Trick();
    {
        std::lock_guard<std::mutex> lock(t.lock);
        t.state = state;
        t.step = step;
    }
    if (t.running.load())
        return 1;  // the running thread takes the new direction
    // A finished thread must be joined before the object is reassigned; assigning to a joinable
    // std::thread calls std::terminate.
    if (t.thread.joinable())
        t.thread.join();
    t.running = true;
    try {
        // The worker uses handle until it returns, so the handle has to stay valid until
        // mpgst_trick_stop has joined the thread.
        t.thread = std::thread(mpgst_trick_task, handle);
    } catch (const std::exception&) {
        t.running = false;
        t.state = TRICK_NONE;
        MPGST_TRACE(1, "mpgst_trick_task creation failed!!");
        return 0;
    }
    return 1;
}

}  // namespace

// Clears state and step under the lock, then wakes and joins the worker, so on return the pause
// state and volume are already restored. With no thread started, it only clears the record.
void mpgst_trick_stop()
{
    TrickRecord& t = Trick();
    {
        std::lock_guard<std::mutex> lock(t.lock);
        t.state = TRICK_NONE;
        t.step = 0;
    }
    t.wake.notify_all();
    if (t.thread.joinable())
        t.thread.join();
}

void ZVMPGstSetTrickInterval(int ms)
{
    Trick().intervalMs = ms;
}

// Returns 0 without a pipeline; on == 0 stops any running trick play, rewind included, and returns
// 1.
int ZVMPGst_FF(ZVMPContext* handle, int on)
{
    if (!handle->gst.pipeline)
        return 0;
    if (!on) {
        mpgst_trick_stop();
        return 1;
    }
    return StartTrick(handle, TRICK_FF, 1000);
}

int ZVMPGst_Rewind(ZVMPContext* handle, int on)
{
    if (!handle->gst.pipeline)
        return 0;
    if (!on) {
        mpgst_trick_stop();
        return 1;
    }
    return StartTrick(handle, TRICK_REWIND, -1000);
}

// Works only on a pipeline that reaches PLAYING within 500 ms. It freezes framebuffer updates,
// disables and redraws every sink, places the first two windows, then lets updates through again.
// Returns 1 on success and 0 otherwise.
int ZVMPGst_SetDisplay(ZVMPContext* handle, const ZVMPDisplayParam* display)
{
    ZVMPGstState& s = handle->gst;
    if (!s.pipeline)
        return 0;
    GstState state = GST_STATE_VOID_PENDING;
    if (gst_element_get_state(s.pipeline, &state, nullptr, 500 * GST_MSECOND) == GST_STATE_CHANGE_FAILURE)
        return 0;
    if (state != GST_STATE_PLAYING) {
        MPGST_TRACE(1, "could not change display because of \"%s\" state", mpgst_state_to_string(state));
        return 0;
    }
    // The output holds its picture while the windows move.
    int fb = board_open(display->fbDevice[0] ? display->fbDevice : "/dev/fb0", O_RDONLY);
    if (fb >= 0)
        board_ioctl_value(fb, ZVFB_DISPLAY_UPDATE, 0);
    // padLock is held over both loops, so the vsink entries do not change between disabling and
    // placing.
    std::lock_guard<std::mutex> lock(handle->padLock);
    for (GstElement* sink : s.vsink)
        if (sink) {
            g_object_set(sink, "enable", FALSE, nullptr);
            ZVMPSinkRedraw(sink);
        }
    for (int i = 0; i < 2; ++i) {
        GstElement* sink = s.vsink[i];
        if (!sink)
            continue;
        const ZVMPWindow& w = display->window[i];
        // right and bottom are derived as left+width and top+height. order falls back to i+1 when
        // it is not positive and is capped at 4; for example, order 7 gives 4, and order 0 on
        // window 1 gives 2.
        g_object_set(sink, "window", w.secondary ? "secondary" : "primary", "left", guint(w.left), "top",
            guint(w.top), "right", guint(w.left + w.width), "bottom", guint(w.top + w.height), "width",
            guint(w.width), "height", guint(w.height), "order", w.order > 0 ? std::min(w.order, 4) : i + 1,
            "enable", w.enable ? TRUE : FALSE, nullptr);
        if (w.enable)
            ZVMPSinkRedraw(sink);
    }
    if (fb >= 0) {
        board_ioctl_value(fb, ZVFB_DISPLAY_UPDATE, 1);
        board_close(fb);
    }
    return 1;
}

// --- push mode --------------------------------------------------------------

namespace {

// These callbacks only trace; whether data flows is decided by ZVMPGst_PushData's level check.
void mpgst_callback_need_data(GstAppSrc* source, guint length, gpointer)
{
    MPGST_TRACE(3, "name : %s, length : %u", GST_ELEMENT_NAME(source), length);
}

void mpgst_callback_enough_data(GstAppSrc* source, gpointer)
{
    MPGST_TRACE(3, "name : %s", GST_ELEMENT_NAME(source));
}

gboolean mpgst_callback_seek_data(GstAppSrc* source, guint64 offset, gpointer)
{
    MPGST_TRACE(3, "name : %s, offset : %llu", GST_ELEMENT_NAME(source), static_cast<unsigned long long>(offset));
    // Returning FALSE refuses every seek on the source.
    return FALSE;  // live data cannot seek
}

}  // namespace

GstCaps* mpgst_video_caps(const ZVMPMediaInfo& info, int track)
{
    const ZVMPVideoInfo& v = info.video[track];
    // A negative fps is turned into a 0/1 framerate.
    return gst_caps_new_simple("video/x-h264", "width", G_TYPE_INT, v.width, "height", G_TYPE_INT, v.height,
        "framerate", GST_TYPE_FRACTION, std::max(v.fps, 0), 1, "stream-format", G_TYPE_STRING, "byte-stream",
        nullptr);
}

GstCaps* mpgst_audio_caps(const ZVMPMediaInfo& info)
{
    // Samples of 8, 32 and 24 bits map to signed formats; any other value, 16 included, gives
    // S16LE. Rate and channels are at least 1.
    const char* format = info.bits == 8 ? "S8" : info.bits == 32 ? "S32LE" : info.bits == 24 ? "S24LE" : "S16LE";
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, format, "rate", G_TYPE_INT,
        std::max(info.sampleRate, 1), "channels", G_TYPE_INT, std::max(info.channels, 1), "layout", G_TYPE_STRING,
        "interleaved", nullptr);
}

void mpgst_setup_push_source(ZVMPContext* handle, GstElement* source, GstCaps* caps)
{
    // The element keeps its own reference to caps, so the caller's reference is dropped here;
    // callers hand caps over and must not unref them.
    g_object_set(source, "emit-signals", FALSE, "is-live", TRUE, "format", GST_FORMAT_TIME, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_signal_connect(source, "need-data", G_CALLBACK(mpgst_callback_need_data), handle);
    g_signal_connect(source, "enough-data", G_CALLBACK(mpgst_callback_enough_data), handle);
    g_signal_connect(source, "seek-data", G_CALLBACK(mpgst_callback_seek_data), handle);
}

// Returns 0 when accepted, -2 when the caller should retry (queue full or source flushing) and -1
// otherwise. A size of 0 ends the stream.
int ZVMPGst_PushData(ZVMPContext* handle, const ZVMPPushData* data)
{
    if (!handle || !handle->gst.pipeline || !data)
        return -1;
    ZVMPGstState& s = handle->gst;
    GstElement* source = nullptr;
    // Only video tracks 0 and 1 and the audio source are valid; any other kind or track gives -1.
    if (data->kind == ZVMP_PUSH_VIDEO && data->track >= 0 && data->track < 2)
        source = s.vsrc[data->track];
    else if (data->kind == ZVMP_PUSH_AUDIO)
        source = s.asrc;
    if (!source)
        return -1;
    GstAppSrc* app = GST_APP_SRC(source);
    GstFlowReturn result;
    if (data->size == 0) {
        result = gst_app_src_end_of_stream(app);
    } else {
        if (!data->data)
            return -1;
        // A full queue asks the caller to come back rather than growing
        // without bound.
        if (gst_app_src_get_current_level_bytes(app) >= gst_app_src_get_max_bytes(app))
            return -2;
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, data->size, nullptr);
        if (!buffer)
            return -1;
        // The data is copied, so the caller's memory can be reused as soon as the call returns.
        gst_buffer_fill(buffer, 0, data->data, data->size);
        GST_BUFFER_PTS(buffer) = data->timestampNs;
        // Audio gets a DTS equal to its PTS; video leaves the DTS unset.
        GST_BUFFER_DTS(buffer) = data->kind == ZVMP_PUSH_AUDIO ? data->timestampNs : GST_CLOCK_TIME_NONE;
        // A duration of 0 is taken as unknown.
        GST_BUFFER_DURATION(buffer) = data->durationNs ? GstClockTime(data->durationNs) : GST_CLOCK_TIME_NONE;
        // gst_app_src_push_buffer takes ownership of buffer, so it is not unreffed here.
        result = gst_app_src_push_buffer(app, buffer);
    }
    if (result == GST_FLOW_OK)
        return 0;
    return result == GST_FLOW_FLUSHING ? -2 : -1;
}
