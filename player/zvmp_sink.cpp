// "zvdusink": the display sink of the player. It shows each I420 frame in a
// video plane of the board (board_video_plane.h) at its window, keeps the
// last frame (GstBaseSink's last sample) for frame requests, and closes its
// plane when it stops, so a stopped player leaves no picture behind.
//
// Thread contract: properties are set from any thread and read by the
// streaming thread under the object lock; the plane is opened, changed and
// closed by whichever thread renders or redraws, under `planeLock`.
#include "board_video_plane.h"
#include "zv_trace.h"
#include "zvmp_priv.h"

#include <gst/video/gstvideosink.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Per-instance state of the sink. Property fields are written and read under the GStreamer object
// lock. The plane fields and the negotiated info belong to rendering and are used under
// `planeLock`. Fields not set in `zv_du_sink_init` start at zero, because GObject zero-fills
// instances.
struct ZvDuSink {
    GstVideoSink parent;
    // Properties (object lock).
    char* device;
    // Set only through the "window" property: true for the text "secondary", false for anything
    // else, including null.
    gboolean secondary;
    guint left, top, right, bottom, width, height;
    // Kept for the "scale" property (0..16).
    gint scale;
    // Stacking order from the "order" property (0..4); CurrentWindow turns it into a plane layer.
    gint order;
    gboolean enable;
    // Rendering (planeLock).
    std::mutex* planeLock;
    // Board plane handle, or -1 while no plane is open.
    int plane;
    // The output the open plane was opened on; ShowLocked compares it with the current window to
    // notice an output change.
    int planeOutput;
    // The video info from the last set_info call; ShowFrame maps buffers with it.
    GstVideoInfo info;
    // False until set_info has run, and again after Stop; ShowFrame refuses frames while it is
    // false.
    gboolean haveInfo;
};

struct ZvDuSinkClass {
    GstVideoSinkClass parent_class;
};

// Property ids. PROP_0 takes id 0, which GObject does not allow for a property.
enum {
    PROP_0,
    PROP_DEVICE,
    PROP_WINDOW,
    PROP_LEFT,
    PROP_TOP,
    PROP_RIGHT,
    PROP_BOTTOM,
    PROP_WIDTH,
    PROP_HEIGHT,
    PROP_SCALE,
    PROP_ORDER,
    PROP_ENABLE,
    PROP_ENABLE_LAST_BUFFER,
};

GType zv_du_sink_get_type();
#define ZV_DU_SINK(obj) (reinterpret_cast<ZvDuSink*>(obj))

G_DEFINE_TYPE(ZvDuSink, zv_du_sink, GST_TYPE_VIDEO_SINK)

GstStaticPadTemplate g_sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("I420")));

// One consistent snapshot of the properties that rendering needs.
struct Window {
    int output, layer, x, y, width, height;
    bool on;
};

// Copies every property under the object lock, so one render sees a single set even while another
// thread changes them. "/dev/fb1" selects the TV output; any other device, null included, selects
// the LCD. Examples for the layer: order 0 or 1 gives layer 0, order 3 gives layer 2, and the
// clamp keeps the layer within 0..3.
Window CurrentWindow(ZvDuSink* sink)
{
    Window w{};
    GST_OBJECT_LOCK(sink);
    w.output = sink->device && std::strcmp(sink->device, "/dev/fb1") == 0 ? BOARD_OUTPUT_TV : BOARD_OUTPUT_LCD;
    w.layer = std::clamp(sink->order > 0 ? sink->order - 1 : 0, 0, 3);
    w.x = int(sink->left);
    w.y = int(sink->top);
    w.width = int(sink->width);
    w.height = int(sink->height);
    w.on = sink->enable;
    GST_OBJECT_UNLOCK(sink);
    return w;
}

// Places the plane at the current window (opening it when needed) and
// shows `frame` there when the window is on. Caller holds planeLock.
bool ShowLocked(ZvDuSink* sink, GstVideoFrame* frame)
{
    Window w = CurrentWindow(sink);
    // A plane is tied to the output it was opened on, so an output change closes it and reopens it
    // below.
    if (sink->plane >= 0 && sink->planeOutput != w.output) {
        board_vplane_close(sink->plane);
        sink->plane = -1;
    }
    if (sink->plane < 0) {
        // When opening fails, plane stays negative, so the next frame tries again.
        sink->plane = board_vplane_open(w.output, w.layer);
        sink->planeOutput = w.output;
        if (sink->plane < 0) {
            ZV_Trace("zvmpgst.cpp", __LINE__, __func__, 0, 1, "no video plane for output %d", w.output);
            return false;
        }
    }
    // The layer is set on every call, so an order change reaches a plane that is already open.
    board_vplane_set_layer(sink->plane, w.layer);
    // A zero width or height hides the window even when "enable" is true.
    bool on = w.on && w.width > 0 && w.height > 0;
    if (board_vplane_set_window(sink->plane, w.x, w.y, w.width, w.height, on) != 0)
        return false;
    // A null frame (from ZVMPSinkRedraw) only moves or hides the window; it counts as success.
    if (!on || !frame)
        return true;
    // Only the Y and U strides are passed, so the V plane is taken to have the same stride as U,
    // as in I420.
    return board_vplane_put_i420(sink->plane, static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)),
               static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 1)),
               static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 2)),
               GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_HEIGHT(frame), GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0),
               GST_VIDEO_FRAME_PLANE_STRIDE(frame, 1))
        == 0;
}

// Maps the buffer for reading with `info` and takes planeLock only while showing it. Returns false
// when the mapping fails, otherwise what ShowLocked returns.
bool ShowBuffer(ZvDuSink* sink, const GstVideoInfo* info, GstBuffer* buffer)
{
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, const_cast<GstVideoInfo*>(info), buffer, GST_MAP_READ))
        return false;
    bool shown;
    {
        std::lock_guard<std::mutex> lock(*sink->planeLock);
        shown = ShowLocked(sink, &frame);
    }
    gst_video_frame_unmap(&frame);
    return shown;
}

// A buffer that arrives before set_info has described the caps is refused as not negotiated.
GstFlowReturn ShowFrame(GstVideoSink* videoSink, GstBuffer* buffer)
{
    ZvDuSink* sink = ZV_DU_SINK(videoSink);
    if (!sink->haveInfo)
        return GST_FLOW_NOT_NEGOTIATED;
    ShowBuffer(sink, &sink->info, buffer);
    // A plane that cannot be shown is the display's problem, not the
    // stream's: playback goes on.
    return GST_FLOW_OK;
}

// Stores a copy of the negotiated info; the caps themselves are not looked at, and every format is
// accepted.
gboolean SetInfo(GstVideoSink* videoSink, GstCaps*, const GstVideoInfo* info)
{
    ZvDuSink* sink = ZV_DU_SINK(videoSink);
    sink->info = *info;
    sink->haveInfo = TRUE;
    return TRUE;
}

// Closes the plane under planeLock, so a concurrent redraw cannot use the handle after it is
// closed. Clearing haveInfo makes frames refused until caps are negotiated again.
gboolean Stop(GstBaseSink* baseSink)
{
    ZvDuSink* sink = ZV_DU_SINK(baseSink);
    std::lock_guard<std::mutex> lock(*sink->planeLock);
    if (sink->plane >= 0)
        board_vplane_close(sink->plane);
    sink->plane = -1;
    sink->haveInfo = FALSE;
    return TRUE;
}

// "enable-last-buffer" lives in GstBaseSink instead of a field, so it is handled before the object
// lock is taken. Every other property is written under that lock, which CurrentWindow reads under.
void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec)
{
    ZvDuSink* sink = ZV_DU_SINK(object);
    if (id == PROP_ENABLE_LAST_BUFFER) {
        gst_base_sink_set_last_sample_enabled(GST_BASE_SINK(object), g_value_get_boolean(value));
        return;
    }
    GST_OBJECT_LOCK(sink);
    switch (id) {
    case PROP_DEVICE:
        g_free(sink->device);
        sink->device = g_value_dup_string(value);
        break;
    case PROP_WINDOW: {
        const char* text = g_value_get_string(value);
        sink->secondary = text && std::strcmp(text, "secondary") == 0;
        break;
    }
    case PROP_LEFT: sink->left = g_value_get_uint(value); break;
    case PROP_TOP: sink->top = g_value_get_uint(value); break;
    case PROP_RIGHT: sink->right = g_value_get_uint(value); break;
    case PROP_BOTTOM: sink->bottom = g_value_get_uint(value); break;
    case PROP_WIDTH: sink->width = g_value_get_uint(value); break;
    case PROP_HEIGHT: sink->height = g_value_get_uint(value); break;
    case PROP_SCALE: sink->scale = g_value_get_int(value); break;
    case PROP_ORDER: sink->order = g_value_get_int(value); break;
    case PROP_ENABLE: sink->enable = g_value_get_boolean(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(sink);
}

// Mirrors SetProperty: "enable-last-buffer" comes from GstBaseSink, and the rest are read under
// the object lock.
void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    ZvDuSink* sink = ZV_DU_SINK(object);
    if (id == PROP_ENABLE_LAST_BUFFER) {
        g_value_set_boolean(value, gst_base_sink_is_last_sample_enabled(GST_BASE_SINK(object)));
        return;
    }
    GST_OBJECT_LOCK(sink);
    switch (id) {
    case PROP_DEVICE: g_value_set_string(value, sink->device); break;
    case PROP_WINDOW: g_value_set_string(value, sink->secondary ? "secondary" : "primary"); break;
    case PROP_LEFT: g_value_set_uint(value, sink->left); break;
    case PROP_TOP: g_value_set_uint(value, sink->top); break;
    case PROP_RIGHT: g_value_set_uint(value, sink->right); break;
    case PROP_BOTTOM: g_value_set_uint(value, sink->bottom); break;
    case PROP_WIDTH: g_value_set_uint(value, sink->width); break;
    case PROP_HEIGHT: g_value_set_uint(value, sink->height); break;
    case PROP_SCALE: g_value_set_int(value, sink->scale); break;
    case PROP_ORDER: g_value_set_int(value, sink->order); break;
    case PROP_ENABLE: g_value_set_boolean(value, sink->enable); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(sink);
}

// Releases what init and rendering acquired (the open plane, the device string and the heap mutex)
// before chaining to the parent's finalize.
void Finalize(GObject* object)
{
    ZvDuSink* sink = ZV_DU_SINK(object);
    if (sink->plane >= 0)
        board_vplane_close(sink->plane);
    g_free(sink->device);
    delete sink->planeLock;
    G_OBJECT_CLASS(zv_du_sink_parent_class)->finalize(object);
}

// The device starts as "/dev/fb0" (the LCD output) with the window enabled. Width and height stay
// zero until they are set, so the window is hidden until then.
void zv_du_sink_init(ZvDuSink* sink)
{
    sink->device = g_strdup("/dev/fb0");
    sink->enable = TRUE;
    sink->planeLock = new std::mutex;
    sink->plane = -1;
    sink->planeOutput = -1;
    sink->haveInfo = FALSE;
}

void zv_du_sink_class_init(ZvDuSinkClass* klass)
{
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    // Every property is readable and writable, with static name strings.
    auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(object, PROP_DEVICE,
        g_param_spec_string("device", "device", "frame-buffer device of the output", "/dev/fb0", flags));
    g_object_class_install_property(object, PROP_WINDOW,
        g_param_spec_string("window", "window", "\"primary\" or \"secondary\"", "primary", flags));
    struct {
        int id;
        const char* name;
    } const numbers[] = {{PROP_LEFT, "left"}, {PROP_TOP, "top"}, {PROP_RIGHT, "right"}, {PROP_BOTTOM, "bottom"},
        {PROP_WIDTH, "width"}, {PROP_HEIGHT, "height"}};
    for (const auto& n : numbers)
        g_object_class_install_property(object, n.id, g_param_spec_uint(n.name, n.name, n.name, 0, 4096, 0, flags));
    g_object_class_install_property(object, PROP_SCALE, g_param_spec_int("scale", "scale", "scale", 0, 16, 0, flags));
    g_object_class_install_property(object, PROP_ORDER,
        g_param_spec_int("order", "order", "stacking of the window (higher on top; 0 lowest)", 0, 4, 0, flags));
    g_object_class_install_property(object, PROP_ENABLE,
        g_param_spec_boolean("enable", "enable", "show the window", TRUE, flags));
    g_object_class_install_property(object, PROP_ENABLE_LAST_BUFFER,
        g_param_spec_boolean("enable-last-buffer", "enable-last-buffer", "keep the last frame", TRUE, flags));

    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Board display sink", "Sink/Video",
        "Shows I420 frames in a video plane of the board", "zvmp");
    gst_element_class_add_static_pad_template(element, &g_sinkTemplate);
    // Stop closes the plane; show_frame and set_info carry the rendering.
    GST_BASE_SINK_CLASS(klass)->stop = Stop;
    GST_VIDEO_SINK_CLASS(klass)->show_frame = ShowFrame;
    GST_VIDEO_SINK_CLASS(klass)->set_info = SetInfo;
}

}  // namespace

// The call_once makes repeated ZVMPGst_Init calls register "zvdusink" a single time. A null plugin
// registers the element statically for this process.
void ZVMPSinkRegister()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_element_register(nullptr, "zvdusink", GST_RANK_NONE, zv_du_sink_get_type()); });
}

// Shows the base sink's last sample again at the current window. The sample is null when no frame
// has arrived or last-sample keeping is off. The video info is rebuilt from the sample's own caps,
// so this does not depend on haveInfo. When no frame can be shown, an open plane is still moved or
// hidden to match the window. Returns whether a frame was shown.
bool ZVMPSinkRedraw(GstElement* element)
{
    ZvDuSink* sink = ZV_DU_SINK(element);
    GstSample* sample = gst_base_sink_get_last_sample(GST_BASE_SINK(element));
    bool shown = false;
    if (sample) {
        GstVideoInfo info;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstCaps* caps = gst_sample_get_caps(sample);
        if (buffer && caps && gst_video_info_from_caps(&info, caps))
            shown = ShowBuffer(sink, &info, buffer);
        // The sample from gst_base_sink_get_last_sample is a new reference and is released here.
        gst_sample_unref(sample);
    }
    if (!shown) {
        std::lock_guard<std::mutex> lock(*sink->planeLock);
        if (sink->plane >= 0)
            ShowLocked(sink, nullptr);
    }
    return shown;
}
