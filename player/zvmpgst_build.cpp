// Building the playback pipeline: the file's type, the demultiplexer, one
// chain per shown video track (queue2 ! h264parse ! decoder ! videoconvert
// ! identity ! zvdusink), the sound chain to ALSA "default", push-mode
// sources; the pad callbacks and the bus handler.
//
// Thread contract: see zvmp_priv.h. The pad callbacks run in the
// demultiplexer's thread and change the chains under `padLock`; the bus
// handler runs in whichever thread posts a message.
#include "board_root.h"
#include "zv_trace.h"
#include "zvmp_priv.h"

#include <gst/app/gstappsrc.h>
#include <gst/base/gsttypefindhelper.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string ChainName(const char* pattern, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), pattern, index);
    return name;
}

// Adds `elements` to the pipeline and links them in a row.
bool AddRow(GstElement* pipeline, std::initializer_list<GstElement*> elements)
{
    for (GstElement* e : elements)
        if (!e)
            return false;
    GstElement* previous = nullptr;
    for (GstElement* e : elements) {
        gst_bin_add(GST_BIN(pipeline), e);
        if (previous && !gst_element_link(previous, e)) {
            MPGST_TRACE(1, "cannot link %s to %s", GST_ELEMENT_NAME(previous), GST_ELEMENT_NAME(e));
            return false;
        }
        previous = e;
    }
    return true;
}

void SyncRow(std::initializer_list<GstElement*> elements)
{
    for (GstElement* e : elements)
        if (e)
            gst_element_sync_state_with_parent(e);
}

void ApplyWindow(GstElement* sink, const ZVMPDisplayParam& display, int i)
{
    const ZVMPWindow& w = display.window[i];
    g_object_set(sink, "window", w.secondary ? "secondary" : "primary", "left", guint(w.left), "top", guint(w.top),
        "right", guint(w.left + w.width), "bottom", guint(w.top + w.height), "width", guint(w.width), "height",
        guint(w.height), nullptr);
}

// The display sink of window i with its properties.
GstElement* MakeDisplaySink(ZVMPContext* handle, const char* name, int i)
{
    GstElement* sink = mpgst_make("zvdusink", name);
    if (!sink)
        return nullptr;
    const ZVMPDisplayParam& d = handle->display;
    g_object_set(sink, "device", d.fbDevice[0] ? d.fbDevice : "/dev/fb0", "scale", 0, "order",
        d.window[i].order > 0 ? std::min(d.window[i].order, 4) : i + 1, "enable", TRUE, nullptr);
    ApplyWindow(sink, d, i);
    return sink;
}

bool BuildVideoChain(ZVMPContext* handle, int i, GstElement* from)
{
    ZVMPGstState& s = handle->gst;
    s.vqueue[i] = mpgst_make("queue2", ChainName("vqueue_%02d", i).c_str());
    s.vparse[i] = mpgst_make("h264parse", ChainName("vparse_%02d", i).c_str());
    s.vdecode[i] = mpgst_make("avdec_h264", ChainName("vdecode_%02d", i).c_str());
    s.vconvert[i] = mpgst_make("videoconvert", ChainName("vconvert_%02d", i).c_str());
    s.videntity[i] = mpgst_make("identity", ChainName("videntity_%02d", i).c_str());
    s.vsink[i] = MakeDisplaySink(handle, ChainName("vdispay_%02d", i).c_str(), i);
    if (s.vdecode[i] && g_object_class_find_property(G_OBJECT_GET_CLASS(s.vdecode[i]), "rigorous-dec")) {
        g_object_set(s.vdecode[i], "rigorous-dec", TRUE, nullptr);
        MPGST_TRACE(2, "rigorous-dec enabled for video_%02d", i);
    }
    if (s.videntity[i])
        g_object_set(s.videntity[i], "signal-handoffs", FALSE, nullptr);
    if (s.vsink[i])
        g_object_set(s.vsink[i], "enable-last-buffer", TRUE, nullptr);
    if (handle->pushMode && s.vsink[i])
        g_object_set(s.vsink[i], "sync", FALSE, nullptr);  // live data is shown as it comes
    if (!AddRow(s.pipeline, {s.vqueue[i], s.vparse[i], s.vdecode[i], s.vconvert[i], s.videntity[i], s.vsink[i]}))
        return false;
    if (from && !gst_element_link(from, s.vqueue[i]))
        return false;
    return true;
}

// The sound goes to ALSA "default"; a board whose sound card cannot be
// opened still plays the pictures, in time, into a fake sink.
GstElement* MakeAudioSink(bool file)
{
    GstElement* sink = gst_element_factory_make("alsasink", "audio sink");
    if (sink) {
        if (file)
            g_object_set(sink, "buffer-time", gint64(100000), nullptr);
        if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE)
            return sink;
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
        MPGST_TRACE(1, "ALSA \"default\" cannot be opened: the sound is not played");
    }
    sink = mpgst_make("fakesink", "audio sink");
    if (sink)
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

bool BuildAudioChain(ZVMPContext* handle, GstElement* from, bool file)
{
    ZVMPGstState& s = handle->gst;
    s.aqueue = mpgst_make("queue2", "audio queue");
    s.avolume = mpgst_make("volume", "audio volume");
    s.aconvert = mpgst_make("audioconvert", "audio convert");
    s.aresample = mpgst_make("audioresample", "audio resample");
    s.asink = MakeAudioSink(file);
    if (s.aqueue && file)
        g_object_set(s.aqueue, "use-buffering", TRUE, "low-percent", 20, nullptr);
    if (s.avolume)
        g_object_set(s.avolume, "volume", 1.0, nullptr);
    if (s.asink && handle->pushMode)
        g_object_set(s.asink, "sync", FALSE, nullptr);
    // Converted before the volume, which takes interleaved samples only
    // (decoders of compressed sound give planar ones).
    if (!AddRow(s.pipeline, {s.aqueue, s.aconvert, s.aresample, s.avolume, s.asink}))
        return false;
    return !from || gst_element_link(from, s.aqueue);
}

void RemoveRow(GstElement* pipeline, std::initializer_list<GstElement**> elements)
{
    for (GstElement** e : elements) {
        if (!*e)
            continue;
        // The pipeline may be starting meanwhile (this runs on the demuxer's
        // thread) and would take an element back up after it is set down;
        // one disposed running leaves its streaming thread on freed memory.
        // Locked, it is skipped; out of the bin, it is set down for good
        // before its last reference goes.
        gst_object_ref(*e);
        gst_element_set_locked_state(*e, TRUE);
        gst_element_set_state(*e, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline), *e);
        gst_element_set_state(*e, GST_STATE_NULL);
        gst_element_get_state(*e, nullptr, nullptr, GST_CLOCK_TIME_NONE);
        gst_object_unref(*e);
        *e = nullptr;
    }
}

bool PadIsLinked(GstElement* element)
{
    if (!element)
        return false;
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    bool linked = pad && gst_pad_is_linked(pad);
    if (pad)
        gst_object_unref(pad);
    return linked;
}

// A decoder from compressed sound on `pad` to raw samples, or null.
GstElement* AudioDecoderFor(GstPad* pad)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        return nullptr;
    GList* all = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL);
    GList* fitting = gst_element_factory_list_filter(all, caps, GST_PAD_SINK, FALSE);
    fitting = g_list_sort(fitting, gst_plugin_feature_rank_compare_func);
    GstElement* decoder = fitting ? gst_element_factory_create(GST_ELEMENT_FACTORY(fitting->data), "audio decoder") : nullptr;
    gst_plugin_feature_list_free(fitting);
    gst_plugin_feature_list_free(all);
    gst_caps_unref(caps);
    return decoder;
}

void mpgst_callback_pad_added(GstElement*, GstPad* pad, gpointer data)
{
    auto* handle = static_cast<ZVMPContext*>(data);
    ZVMPGstState& s = handle->gst;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const char* capsName = caps && gst_caps_get_size(caps) ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
    std::string padName = GST_PAD_NAME(pad);
    MPGST_TRACE(2, "\"%s\" pad added for \"%s\"", padName.c_str(), capsName);
    bool video = g_str_has_prefix(capsName, "video/");
    bool audio = g_str_has_prefix(capsName, "audio/");
    bool rawAudio = g_str_has_prefix(capsName, "audio/x-raw");
    bool h264 = g_str_has_prefix(capsName, "video/x-h264");
    if (caps)
        gst_caps_unref(caps);

    std::lock_guard<std::mutex> lock(handle->padLock);
    if (handle->media.vtrack == 0) {
        if (video)
            ++s.videoPads;
        if (s.fakesink && !PadIsLinked(s.fakesink)) {
            GstPad* sinkPad = gst_element_get_static_pad(s.fakesink, "sink");
            gst_pad_link(pad, sinkPad);
            gst_object_unref(sinkPad);
        }
        return;
    }
    if (video) {
        int k = s.videoPadIndex++;
        int j = s.linkedChains;
        if (!h264) {
            MPGST_TRACE(1, "video track %d is not H.264: not shown", k);
            return;
        }
        if ((handle->media.vtrack & (1u << k)) && j < 2 && handle->display.window[j].enable && s.vqueue[j]) {
            GstPad* sinkPad = gst_element_get_static_pad(s.vqueue[j], "sink");
            if (gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK)
                ++s.linkedChains;
            gst_object_unref(sinkPad);
        }
    } else if (audio && s.aqueue && !s.audioLinked) {
        GstElement* into = s.aqueue;
        if (!rawAudio) {
            // Compressed sound (AAC in files of other tools): a decoder
            // in front of the sound chain, when the system has one.
            into = AudioDecoderFor(pad);
            if (!into) {
                MPGST_TRACE(1, "no decoder for sound track \"%s\": not played", padName.c_str());
                return;
            }
            gst_bin_add(GST_BIN(s.pipeline), into);
            GstPad* decoded = gst_element_get_static_pad(into, "src");
            GstPad* queueIn = gst_element_get_static_pad(s.aqueue, "sink");
            GstPadLinkReturn chained = gst_pad_link(decoded, queueIn);
            gst_object_unref(decoded);
            gst_object_unref(queueIn);
            if (chained != GST_PAD_LINK_OK) {
                MPGST_TRACE(1, "cannot link %s to the sound chain (%d)", GST_ELEMENT_NAME(into), int(chained));
                gst_bin_remove(GST_BIN(s.pipeline), into);
                return;
            }
            gst_element_sync_state_with_parent(into);
        }
        GstPad* sinkPad = gst_element_get_static_pad(into, "sink");
        GstPadLinkReturn linked = gst_pad_link(pad, sinkPad);
        s.audioLinked = linked == GST_PAD_LINK_OK;
        if (!s.audioLinked)
            MPGST_TRACE(1, "sound track \"%s\" not linked (%d)", padName.c_str(), int(linked));
        gst_object_unref(sinkPad);
    }
}

void mpgst_callback_pad_removed(GstElement*, GstPad*, gpointer data)
{
    auto* handle = static_cast<ZVMPContext*>(data);
    std::lock_guard<std::mutex> lock(handle->padLock);
    handle->gst.videoPadIndex = 0;
    handle->gst.linkedChains = 0;
}

void mpgst_callback_pad_no_more(GstElement*, gpointer data)
{
    auto* handle = static_cast<ZVMPContext*>(data);
    ZVMPGstState& s = handle->gst;
    std::lock_guard<std::mutex> lock(handle->padLock);
    if (s.aqueue && !PadIsLinked(s.aqueue)) {
        RemoveRow(s.pipeline, {&s.aqueue, &s.avolume, &s.aconvert, &s.aresample, &s.asink});
        MPGST_TRACE(2, "audio elements have been removed");
    }
    // A chain nothing feeds would keep the pipeline from prerolling.
    for (int i = 0; i < 2; ++i) {
        if (s.vqueue[i] && !PadIsLinked(s.vqueue[i])) {
            RemoveRow(s.pipeline,
                {&s.vqueue[i], &s.vparse[i], &s.vdecode[i], &s.vconvert[i], &s.videntity[i], &s.vsink[i]});
            MPGST_TRACE(2, "not used video elements have been removed");
        }
    }
}

// What becomes of one message of the pipeline's bus.
GstBusSyncReply BusReply(ZVMPContext* handle, GstMessage* message)
{
    const char* from = GST_MESSAGE_SRC(message) ? GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) : "(NULL)";
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        MPGST_TRACE(2, "GST_MESSAGE_EOS from element(%s)", from);
        if (handle->mediaType == ZVMP_MEDIA_AVI || handle->mediaType == ZVMP_MEDIA_MP4
            || handle->mediaType == ZVMP_MEDIA_PUSH)
            mpgst_report_eos(handle);
        return GST_BUS_DROP;
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING: {
        bool error = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        GError* err = nullptr;
        gchar* debug = nullptr;
        if (error)
            gst_message_parse_error(message, &err, &debug);
        else
            gst_message_parse_warning(message, &err, &debug);
        const char* kind = error ? "GST_MESSAGE_ERROR" : "GST_MESSAGE_WARNING";
        MPGST_TRACE(error ? 1 : 3, "%s: err(%d) %s from element(%s)", kind, err ? err->code : 0,
            err ? err->message : "", from);
        MPGST_TRACE(error ? 1 : 3, "%s: DEBUG message %s", kind, debug ? debug : "");
        if (err)
            g_error_free(err);
        g_free(debug);
        // A stream that breaks while playing (a damaged tail) ends there:
        // the player hears of the end instead of waiting forever.
        if (error && handle->playing.load())
            mpgst_report_eos(handle);
        // Errors stay on the bus for a failing play or stop to report.
        return error ? GST_BUS_PASS : GST_BUS_DROP;
    }
    case GST_MESSAGE_BUFFERING: {
        int percent = 0;
        gst_message_parse_buffering(message, &percent);
        if (percent != handle->gst.bufferingPercent.exchange(percent))
            MPGST_TRACE(3, "GST_MESSAGE_BUFFERING: audio queue buffering %02d %%", percent);
        return GST_BUS_DROP;
    }
    default:
        return GST_BUS_DROP;
    }
}

GstBusSyncReply mpgst_callback_bus_msg(GstBus*, GstMessage* message, gpointer data)
{
    GstBusSyncReply reply = BusReply(static_cast<ZVMPContext*>(data), message);
    // A dropped message is the sync handler's to release: every state
    // change holds its element, so a kept one keeps the whole pipeline (its
    // file, its memory) alive after the play ends.
    if (reply == GST_BUS_DROP)
        gst_message_unref(message);
    return reply;
}

bool mpgst_pipeline_append(ZVMPContext* handle, GstPad* pad);

// The caps of what the file holds, from its first 64 KiB; null when the
// file cannot be read or is of no known type.
GstCaps* DetectType(const std::string& hostPath, guint* probability)
{
    std::FILE* file = std::fopen(hostPath.c_str(), "rb");
    if (!file)
        return nullptr;
    std::vector<guint8> head(64 * 1024);
    std::size_t got = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    if (got == 0)
        return nullptr;
    GstTypeFindProbability p = GST_TYPE_FIND_NONE;
    GstCaps* caps = gst_type_find_helper_for_data(nullptr, head.data(), got, &p);
    *probability = guint(p);
    return caps;
}

void mpgst_callback_type_found(GstElement*, guint probability, GstCaps* caps, gpointer data)
{
    auto* handle = static_cast<ZVMPContext*>(data);
    gchar* text = gst_caps_to_string(caps);
    MPGST_TRACE(2, "media type : %s (%u)", text, probability);
    if (std::strstr(text, "video/x-msvideo"))
        handle->mediaType = ZVMP_MEDIA_AVI;
    else if (std::strstr(text, "application/x-3gp") || std::strstr(text, "video/quicktime"))
        handle->mediaType = ZVMP_MEDIA_MP4;
    else if (std::strstr(text, "image/jpeg"))
        handle->mediaType = ZVMP_MEDIA_JPEG;
    else {
        MPGST_TRACE(1, "unknown media type : %s (%u)", text, probability);
        handle->mediaType = ZVMP_MEDIA_NONE;
    }
    g_free(text);
    GstPad* src = gst_element_get_static_pad(handle->gst.typefind, "src");
    mpgst_pipeline_append(handle, src);
    gst_object_unref(src);
}

// Builds what follows the file source (or `pad`) for the handle's media type.
bool mpgst_pipeline_append(ZVMPContext* handle, GstPad* pad)
{
    ZVMPGstState& s = handle->gst;
    GstElement* from = pad ? GST_ELEMENT(gst_pad_get_parent(pad)) : s.filesrc;
    if (pad)
        gst_object_unref(from);  // the typefinder stays alive in the pipeline
    std::lock_guard<std::mutex> lock(handle->padLock);
    switch (handle->mediaType) {
    case ZVMP_MEDIA_AVI:
    case ZVMP_MEDIA_MP4: {
        s.demux = mpgst_make(handle->mediaType == ZVMP_MEDIA_AVI ? "avidemux" : "qtdemux", "demuxer");
        if (!s.demux)
            return false;
        g_signal_connect(s.demux, "pad-added", G_CALLBACK(mpgst_callback_pad_added), handle);
        g_signal_connect(s.demux, "pad-removed", G_CALLBACK(mpgst_callback_pad_removed), handle);
        g_signal_connect(s.demux, "no-more-pads", G_CALLBACK(mpgst_callback_pad_no_more), handle);
        if (handle->media.vtrack != 0) {
            BuildAudioChain(handle, nullptr, true);
            for (int i = 0; i < 2; ++i)
                if (handle->display.window[i].enable)
                    BuildVideoChain(handle, i, nullptr);
        } else {
            s.fakesink = mpgst_make("fakesink", "fake sink");
            if (s.fakesink)
                gst_bin_add(GST_BIN(s.pipeline), s.fakesink);
        }
        gst_bin_add(GST_BIN(s.pipeline), s.demux);
        bool linked = gst_element_link(from, s.demux);
        SyncRow({s.aqueue, s.avolume, s.aconvert, s.aresample, s.asink, s.fakesink});
        for (int i = 0; i < 2; ++i)
            SyncRow({s.vqueue[i], s.vparse[i], s.vdecode[i], s.vconvert[i], s.videntity[i], s.vsink[i]});
        SyncRow({s.demux});
        return linked;
    }
    case ZVMP_MEDIA_JPEG: {
        GstElement* parser = mpgst_make("jpegparse", "jpeg parser");
        s.vdecode[0] = mpgst_make("jpegdec", "video decoder");
        s.vconvert[0] = mpgst_make("videoconvert", "video convert");
        s.videntity[0] = mpgst_make("identity", "videntity_00");
        s.vsink[0] = MakeDisplaySink(handle, "display (sink)", 0);
        if (s.videntity[0])
            g_object_set(s.videntity[0], "signal-handoffs", FALSE, nullptr);
        if (s.vsink[0])
            g_object_set(s.vsink[0], "window", "primary", nullptr);
        s.vparse[0] = parser;
        if (!AddRow(s.pipeline, {parser, s.vdecode[0], s.vconvert[0], s.videntity[0], s.vsink[0]}))
            return false;
        bool linked = gst_element_link(from, parser);
        SyncRow({s.vsink[0], s.videntity[0], s.vconvert[0], s.vdecode[0], parser});
        s.linkedChains = 1;
        return linked;
    }
    case ZVMP_MEDIA_PUSH: {
        const ZVMPMediaInfo& info = handle->info;
        int tracks = std::min(info.videoCount, 2);
        for (int i = 0; i < tracks; ++i) {
            s.vsrc[i] = mpgst_make("appsrc", ChainName("vdatasrc_%02d", i).c_str());
            if (!s.vsrc[i])
                return false;
            mpgst_setup_push_source(handle, s.vsrc[i], mpgst_video_caps(info, i));
            gst_bin_add(GST_BIN(s.pipeline), s.vsrc[i]);
        }
        if (info.audioPresent) {
            s.asrc = mpgst_make("appsrc", "audio src");
            if (!s.asrc)
                return false;
            mpgst_setup_push_source(handle, s.asrc, mpgst_audio_caps(info));
            gst_bin_add(GST_BIN(s.pipeline), s.asrc);
            if (!BuildAudioChain(handle, s.asrc, false))
                return false;
            s.audioLinked = true;
        }
        for (int i = 0; i < tracks; ++i) {
            if (!handle->display.window[i].enable)
                continue;
            if (!BuildVideoChain(handle, i, s.vsrc[i]))
                return false;
            ++s.linkedChains;
        }
        return true;
    }
    default:
        s.fakesink = mpgst_make("fakesink", "fake sink");
        if (!s.fakesink)
            return false;
        gst_bin_add(GST_BIN(s.pipeline), s.fakesink);
        gst_element_link(from, s.fakesink);
        gst_element_sync_state_with_parent(s.fakesink);
        return true;
    }
}

}  // namespace

bool mpgst_pipeline_create(ZVMPContext* handle, bool detect)
{
    ZVMPGstState& s = handle->gst;
    s.pipeline = gst_pipeline_new("zvmp pipeline");
    s.bus = gst_pipeline_get_bus(GST_PIPELINE(s.pipeline));
    gst_bus_set_sync_handler(s.bus, mpgst_callback_bus_msg, handle, nullptr);
    gst_pipeline_set_auto_flush_bus(GST_PIPELINE(s.pipeline), TRUE);
    if (handle->pushMode) {
        handle->mediaType = ZVMP_MEDIA_PUSH;
        return mpgst_pipeline_append(handle, nullptr);
    }
    s.filesrc = mpgst_make("filesrc", "file source");
    if (!s.filesrc)
        return false;
    // The board's paths ("/mnt/mmc/...") lie under the board root.
    g_object_set(s.filesrc, "location", BoardPath(handle->media.path).c_str(), nullptr);
    gst_bin_add(GST_BIN(s.pipeline), s.filesrc);
    if (!detect)
        return mpgst_pipeline_append(handle, nullptr);
    s.typefind = mpgst_make("typefind", "type find");
    if (!s.typefind)
        return false;
    gst_bin_add(GST_BIN(s.pipeline), s.typefind);
    if (!gst_element_link(s.filesrc, s.typefind))
        return false;
    // The type is found before the pipeline starts, so that the chains
    // (and their sinks) exist when it prerolls: a pipeline whose sinks come
    // later would report itself paused before anything was shown.
    guint probability = 0;
    GstCaps* caps = DetectType(BoardPath(handle->media.path), &probability);
    if (!caps) {
        MPGST_TRACE(1, "unknown media type : %s (%d)", "(none)", 0);
        handle->mediaType = ZVMP_MEDIA_NONE;
        return false;
    }
    mpgst_callback_type_found(s.typefind, probability, caps, handle);
    gst_caps_unref(caps);
    return handle->mediaType != ZVMP_MEDIA_NONE;
}

GstElement* mpgst_make(const char* factory, const char* name)
{
    GstElement* e = gst_element_factory_make(factory, name);
    if (!e)
        MPGST_TRACE(1, "cannot make \"%s\" (%s)", factory, name);
    return e;
}

void mpgst_report_eos(ZVMPContext* handle)
{
    if (!handle->eosSent.exchange(true) && handle->callback)
        handle->callback(ZVMP_MSG_EOS, nullptr, 0);
}
