// Driving the playback pipeline: play (with track counting), stop, pause,
// resume, seek, length and position.
//
// Thread contract: the control thread; it reads what the pad callbacks did
// under `padLock` once the pipeline has prerolled.
#include "zv_trace.h"
#include "zvmp_priv.h"

#include <cstring>

namespace {

// Upper bound for each wait in ZVMPGst_Play: the preroll to paused (which is when the demuxer's
// pads appear) and the step to playing.
constexpr GstClockTime kPlayWait = 5500 * GST_MSECOND;
// Upper bound for the waits after pause, resume and seek, so a caller on the control thread is
// held for at most one second.
constexpr GstClockTime kStepWait = GST_SECOND;

// Logs the error the bus holds (if any) with `prefix`.
void LogBusError(ZVMPContext* handle, const char* prefix)
{
    // Only the first error is popped and freed. Errors are still on the bus because the sync
    // handler passes them on and drops everything else. Without a bus, or with no error queued,
    // only a generic failure line is logged.
    GstMessage* message = handle->gst.bus ? gst_bus_pop_filtered(handle->gst.bus, GST_MESSAGE_ERROR) : nullptr;
    if (!message) {
        MPGST_TRACE(1, "could not play!");
        return;
    }
    GError* err = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &err, &debug);
    MPGST_TRACE(1, "%sdgb str: %s\n%s\n", prefix, err ? err->message : "", debug ? debug : "(no debugging information)");
    if (err)
        g_error_free(err);
    g_free(debug);
    gst_message_unref(message);
}

// True only when no failure was returned and the state read back is `wanted`. A timeout of 0 reads
// the current state without blocking. An ASYNC return whose state has not yet arrived gives false.
bool WaitState(ZVMPContext* handle, GstState wanted, GstClockTime timeout)
{
    GstState state = GST_STATE_VOID_PENDING;
    GstStateChangeReturn r = gst_element_get_state(handle->gst.pipeline, &state, nullptr, timeout);
    return r != GST_STATE_CHANGE_FAILURE && state == wanted;
}

// Leaves nothing of the pipeline behind (failed play, stop).
void mpgst_pipeline_destroy(ZVMPContext* handle)
{
    // Safe to call with no pipeline: the state is still reset to its defaults.
    ZVMPGstState& s = handle->gst;
    if (s.pipeline) {
        gst_element_set_state(s.pipeline, GST_STATE_NULL);
        // The unbounded wait lets every streaming thread stop before the last reference goes, so
        // no pad callback runs on freed elements.
        gst_element_get_state(s.pipeline, nullptr, nullptr, GST_CLOCK_TIME_NONE);
        if (s.bus) {
            // Clearing the sync handler first means no bus message can reach `handle` once this
            // returns.
            gst_bus_set_sync_handler(s.bus, nullptr, nullptr, nullptr);
            gst_object_unref(s.bus);
        }
        gst_object_unref(s.pipeline);
    }
    // The reset is done under `padLock` so a pad callback still in flight never sees the fields
    // half cleared.
    std::lock_guard<std::mutex> lock(handle->padLock);
    s.~ZVMPGstState();
    new (&s) ZVMPGstState();
}

int PlayFailed(ZVMPContext* handle, bool started = true)
{
    // `started` is false when the pipeline was never set going, so there is no state to check. A 0
    // timeout only reads the state. The function always returns 0 so callers can return it
    // directly.
    if (started && handle->gst.pipeline && !WaitState(handle, GST_STATE_PLAYING, 0))
        MPGST_TRACE(1, "playing failed (timeout) (%s (%u))", handle->media.path, handle->media.vtrack);
    LogBusError(handle, "");
    mpgst_pipeline_destroy(handle);
    return 0;
}

// Sets `state` and waits for it up to `timeout`.
bool ChangeState(ZVMPContext* handle, GstState state, GstClockTime timeout)
{
    // A FAILURE return from set_state is final. Otherwise success depends on reaching `state`
    // within `timeout`.
    if (gst_element_set_state(handle->gst.pipeline, state) == GST_STATE_CHANGE_FAILURE)
        return false;
    return WaitState(handle, state, timeout);
}

bool NothingToPlay(ZVMPContext* handle)
{
    std::lock_guard<std::mutex> lock(handle->padLock);
    // linkedChains is counted by the pad-added callback, so it is only meaningful after the
    // pipeline has prerolled.
    return handle->gst.linkedChains == 0;
}

}  // namespace

// Text used only for trace output; any value outside the five known states reads "Unknown".
const char* mpgst_state_to_string(GstState state)
{
    switch (state) {
    case GST_STATE_VOID_PENDING: return "Pending";
    case GST_STATE_NULL: return "NULL";
    case GST_STATE_READY: return "Ready";
    case GST_STATE_PAUSED: return "Paused";
    case GST_STATE_PLAYING: return "Playing";
    default: return "Unknown";
    }
}

void ZVMPGst_Init(ZVMPContext* handle)
{
    MPGST_TRACE(3, "ZVMPGst_Init++");
    // The state is rebuilt in place, so any pipeline still held here is forgotten, not freed.
    // gst_init runs once per process.
    handle->gst.~ZVMPGstState();
    new (&handle->gst) ZVMPGstState();
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    ZVMPSinkRegister();
}

// Returns 1 when playing, or after the track count has been reported. Returns 0 on any failure,
// with the pipeline already destroyed.
int ZVMPGst_Play(ZVMPContext* handle)
{
    // A second play without a stop is refused and the running pipeline is left as it is.
    if (handle->gst.pipeline) {
        MPGST_TRACE(1, "already playing: stop first");
        return 0;
    }
    handle->eosSent = false;
    handle->playing = false;
    if (!mpgst_pipeline_create(handle, true))
        return PlayFailed(handle, false);
    if (handle->pushMode) {
        // Push mode does not wait: live appsrc sources cannot preroll before data is pushed, so
        // only an outright failure counts.
        if (gst_element_set_state(handle->gst.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return PlayFailed(handle);
    } else {
        // Pausing first makes the demuxer add its pads. Every count read below depends on the
        // callbacks having run during this preroll.
        if (!ChangeState(handle, GST_STATE_PAUSED, kPlayWait))
            return PlayFailed(handle);
        if (handle->mediaType == ZVMP_MEDIA_NONE) {
            MPGST_TRACE(1, "not a recording: %s", handle->media.path);
            return PlayFailed(handle, false);
        }
        // vtrack 0 on AVI/MP4 is a counting pass. The pipeline feeds a fakesink and pad-added only
        // counts video pads.
        bool counting = handle->media.vtrack == 0
            && (handle->mediaType == ZVMP_MEDIA_AVI || handle->mediaType == ZVMP_MEDIA_MP4);
        if (counting) {
            int count;
            {
                std::lock_guard<std::mutex> lock(handle->padLock);
                count = handle->gst.videoPads;
            }
            // The count is copied under the lock before destroy, because destroy resets videoPads.
            mpgst_pipeline_destroy(handle);
            MPGST_TRACE(2, "vtrack count (%d)", count);
            if (handle->callback)
                handle->callback(ZVMP_MSG_TRACK_COUNT, &count, sizeof(count));
            // For any count other than 1, the caller gets the count and picks tracks for a later
            // play. With count 1, vtrack bit 0 is set, window 1 is switched off, and the pipeline
            // is rebuilt without detection, since mediaType is already known.
            if (count != 1)
                return 1;
            // One track: play it at once.
            handle->media.vtrack = 1;
            handle->display.window[1].enable = 0;
            if (!mpgst_pipeline_create(handle, false) || !ChangeState(handle, GST_STATE_PAUSED, kPlayWait))
                return PlayFailed(handle);
        }
        // JPEG is exempt because its chain is linked statically; only demuxed files depend on the
        // pad callbacks.
        if (handle->mediaType != ZVMP_MEDIA_JPEG && NothingToPlay(handle)) {
            MPGST_TRACE(1, "nothing to show or play in %s (vtrack 0x%02X)", handle->media.path, handle->media.vtrack);
            return PlayFailed(handle, false);
        }
        int length = 0;
        // The start offset is applied while still paused and only inside the stream. For example,
        // startMs 3000 with length 10000 seeks to 3000, while startMs 12000 starts at 0.
        if (handle->media.startMs != 0 && mpgst_stream_length(handle, &length) && int(handle->media.startMs) < length)
            mpgst_stream_seek(handle, int(handle->media.startMs));
        if (!ChangeState(handle, GST_STATE_PLAYING, kPlayWait))
            return PlayFailed(handle);
        MPGST_TRACE(2, "ZVMPGst_Play Status changed");
    }
    int linked;
    {
        std::lock_guard<std::mutex> lock(handle->padLock);
        // The number of linked video chains is passed to the callback with ZVMP_MSG_PLAYING.
        linked = handle->gst.linkedChains;
    }
    handle->playing = true;
    if (handle->callback)
        handle->callback(ZVMP_MSG_PLAYING, &linked, sizeof(linked));
    MPGST_TRACE(2, "PLAYING now...");
    return 1;
}

int ZVMPGst_Stop(ZVMPContext* handle)
{
    // The media, display and frame resources below are cleared even when nothing is playing. The
    // function always returns 1.
    if (handle->gst.pipeline) {
        mpgst_trick_stop();
        handle->playing = false;
        if (gst_element_set_state(handle->gst.pipeline, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
            LogBusError(handle, "ZVMPGst_Stop ");
        mpgst_pipeline_destroy(handle);
        if (handle->callback)
            handle->callback(ZVMP_MSG_STOPPED, nullptr, 0);
    }
    // This zeroes vtrack and startMs too, so the next play must be given its media again.
    std::memset(&handle->media, 0, sizeof(handle->media));
    std::memset(&handle->display, 0, sizeof(handle->display));
    handle->mediaType = ZVMP_MEDIA_NONE;
    if (handle->frameSem) {
        sem_destroy(handle->frameSem);
        delete handle->frameSem;
        handle->frameSem = nullptr;
    }
    if (handle->frameShm) {
        ZVBBShmDestroy(handle->frameShm);
        handle->frameShm = 0;
        handle->frameShmAddress = nullptr;
    }
    return 1;
}

namespace {

int ChangeWhilePlaying(ZVMPContext* handle, GstState state, const char* notYet, const char* failed)
{
    if (!handle->gst.pipeline)
        return 0;
    // 19 lies just under the audio queue2's low-percent of 20. At that level the queue may hold
    // the pipeline in buffering.
    if (state == GST_STATE_PAUSED && handle->gst.aqueue && handle->gst.bufferingPercent.load() <= 19)
        MPGST_TRACE(2, "audio underrun! pausing might be delayed until buffering is done.");
    GstStateChangeReturn r = gst_element_set_state(handle->gst.pipeline, state);
    if (r == GST_STATE_CHANGE_FAILURE) {
        LogBusError(handle, "ZVMPGst_Stop ");
        return 0;
    }
    GstState reached = GST_STATE_VOID_PENDING;
    r = gst_element_get_state(handle->gst.pipeline, &reached, nullptr, kStepWait);
    // ASYNC is reported as success.
    if (r == GST_STATE_CHANGE_ASYNC) {
        MPGST_TRACE(2, "%s", notYet);
        return 1;  // it gets there once the queues have filled
    }
    if (reached != state) {
        MPGST_TRACE(1, "%s", failed);
        return 0;
    }
    return 1;
}

}  // namespace

int mpgst_stream_pause(ZVMPContext* handle)
{
    return ChangeWhilePlaying(handle, GST_STATE_PAUSED, "could not pause immediately. check queue buffering.",
        "pausing failed... timeout??");
}

int mpgst_stream_resume(ZVMPContext* handle)
{
    return ChangeWhilePlaying(handle, GST_STATE_PLAYING,
        "could not resume immediately. maybe underrun. check queue buffering.", "resume failed... timeout??");
}

int ZVMPGst_Pause(ZVMPContext* handle)
{
    return mpgst_stream_pause(handle);
}

int ZVMPGst_Resume(ZVMPContext* handle)
{
    return mpgst_stream_resume(handle);
}

int mpgst_stream_seek(ZVMPContext* handle, int ms)
{
    if (!handle->gst.pipeline)
        return 0;
    // Key unit with snap-before: the picture starts on the key frame at or
    // before the target, so it is whole at once.
    auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE);
    // The milliseconds are widened before scaling. For example, 3000 ms is 3 000 000 000 ns, which
    // is more than an int holds.
    if (!gst_element_seek(handle->gst.pipeline, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
            gint64(ms) * GST_MSECOND, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE)) {
        MPGST_TRACE(1, "failed, (%d) msec", ms);
        return 0;
    }
    // Waits up to kStepWait for the flushing seek to preroll again. The result is not checked.
    gst_element_get_state(handle->gst.pipeline, nullptr, nullptr, kStepWait);
    return 1;
}

namespace {

int QueryTime(ZVMPContext* handle, bool duration, int* ms)
{
    gint64 ns = -1;
    bool ok = handle->gst.pipeline
        && (duration ? gst_element_query_duration(handle->gst.pipeline, GST_FORMAT_TIME, &ns)
                     : gst_element_query_position(handle->gst.pipeline, GST_FORMAT_TIME, &ns))
        && ns >= 0;
    *ms = ok ? int(ns / GST_SECOND * 1000 + (ns % GST_SECOND) / GST_MSECOND) : 0;
    return ok ? 1 : 0;
}

}  // namespace

int mpgst_stream_length(ZVMPContext* handle, int* ms)
{
    return QueryTime(handle, true, ms);
}

int mpgst_stream_position(ZVMPContext* handle, int* ms)
{
    return QueryTime(handle, false, ms);
}

int ZVMPGst_GetStreamLen(ZVMPContext* handle, int* ms)
{
    // Live pushed data has no length or position, so 0 is reported as success.
    if (handle->pushMode) {
        *ms = 0;
        return 1;
    }
    return mpgst_stream_length(handle, ms);
}

int ZVMPGst_GetStreamPos(ZVMPContext* handle, int* ms)
{
    if (handle->pushMode) {
        *ms = 0;
        return 1;
    }
    return mpgst_stream_position(handle, ms);
}

void mpgst_stream_volume(ZVMPContext* handle, double volume)
{
    // The lock is needed because no-more-pads can remove the sound chain and null avolume on the
    // demuxer's thread.
    std::lock_guard<std::mutex> lock(handle->padLock);
    if (handle->gst.avolume)
        g_object_set(handle->gst.avolume, "volume", volume, nullptr);
}

int ZVMPGst_Seek(ZVMPContext* handle, int mode, int value)
{
    if (!handle->gst.pipeline)
        return 0;
    int length = 0;
    if (!mpgst_stream_length(handle, &length)) {
        MPGST_TRACE(1, "GetStreamLen Error!!");
        return 0;
    }
    // Streams of 1999 ms or less are not seeked.
    if (length <= 1999) {
        MPGST_TRACE(1, "Stream length is too short to seek!! (%d msec)", length);
        return 0;
    }
    // A paused pipeline seeks where it stands: it prerolls the frame sought
    // and stays paused, so the picture is the one asked for (resuming
    // around the seek would show whatever came a few frames later).
    int position = 0;
    if (mode == 1)
        mpgst_stream_position(handle, &position);
    int target = 0;
    if (!mpgst_seek_target(mode, value, length, position, &target)) {
        MPGST_TRACE(1, "unknown seek mode %d", mode);
        return 0;
    }
    return mpgst_stream_seek(handle, target);
}

// Mode 0 is absolute, mode 1 is relative to `position`, and mode 2 is a percentage of `length`.
// Any other mode returns false and leaves *target untouched.
bool mpgst_seek_target(int mode, int value, int length, int position, int* target)
{
    long at = 0;
    switch (mode) {
    case 0:
    case 1:
        at = (mode == 1 ? long(position) : 0L) + value;
        // Past the end, the target goes to 500 ms before it. For example, length 10000, position
        // 9000 and value 2000 give 11000, so the target is 9500. A negative result from a very
        // short length is then clamped to 0.
        if (at > length)
            at = length - 500;
        if (at < 0)
            at = 0;
        break;
    case 2: {
        // 0 to 99 %: 100 % would be the end, where no picture follows.
        int percent = value > 99 ? 99 : value < 0 ? 0 : value;
        // For example, length 60000 with value 150 is clamped to 99 %, giving 59400.
        at = long(float(length) * float(percent) / 100.0f);
        break;
    }
    default:
        return false;
    }
    *target = int(at);
    return true;
}

int ZVMPGst_DotFile(ZVMPContext* handle, const char* directory)
{
    if (!handle->gst.pipeline || !directory)
        return 0;
    // The dump macro reads GST_DEBUG_DUMP_DOT_DIR when it runs, so the variable is set first and
    // also stays set for later dumps.
    g_setenv("GST_DEBUG_DUMP_DOT_DIR", directory, TRUE);
    GST_DEBUG_BIN_TO_DOT_FILE(GST_BIN(handle->gst.pipeline), GST_DEBUG_GRAPH_SHOW_ALL, "zvmp_graph");
    return 1;
}
