// Frame requests: a zoomed cut around a touch point out of the last frame a
// display sink showed, left in the shared-memory block 0xB000 for the UI's
// magnifier. Zooming goes through the scaler "/dev/zv_pp".
//
// Thread contract: the control thread; requests of one handle are
// serialised by its semaphore.
#include "board.h"
#include "board_fb.h"
#include "board_pp.h"
#include "zvmp_conv.h"
#include "zvmp_priv.h"

#include <gst/base/gstbasesink.h>
#include <gst/video/video.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Serves a magnifier request. It takes the last I420 frame a display sink rendered and copies it
// into an uncached picture with sizes aligned to 16. Optionally that picture is rescaled through
// the /dev/zv_pp scaler. A block centred on the touch point is then cut out and written, as YUV420
// or RGB, into a shared-memory block, and the handle's callback is told. Picture is the buffer
// passed between these steps, and ServeFrameRequest drives them with scope guards that release the
// pictures on every return. ZVMPGst_RequestFrameData creates the handle's semaphore on first use,
// serialises requests and returns 1 whether or not the request was served.
constexpr int kFrameShmKey = 0xB000;

// For positive values: RoundUp(1080, 16) = 1088 and RoundUp(720, 16) = 720.
int RoundUp(int value, int to)
{
    return (value + to - 1) / to * to;
}

// A planar YUV 4:2:0 picture in uncached memory (the scaler reads and
// writes it): Y rows of `width`, then U and V rows of width / 2.
struct Picture {
    std::uint8_t* data = nullptr;
    int width = 0, height = 0;
    // For 4:2:0, 1920 x 1088 gives 1920*1088*3/2 = 3133440 bytes.
    std::size_t bytes() const { return std::size_t(width) * height * 3 / 2; }
    std::uint8_t* u() const { return data + std::size_t(width) * height; }
    std::uint8_t* v() const { return u() + std::size_t(width / 2) * (height / 2); }
    // Sets the size before allocating because bytes() reads it; on failure the size stays set and
    // data is null.
    bool allocate(int w, int h)
    {
        width = w;
        height = h;
        data = static_cast<std::uint8_t*>(ZVMemAllocateNonCacheMem(bytes()));
        return data != nullptr;
    }
    // Can be called more than once: data is nulled after freeing.
    void release()
    {
        if (data)
            ZVMemFreeNonCacheMem(data);
        data = nullptr;
    }
};

// The last frame of display sink `track`, copied into a picture whose size
// is rounded up to 16 as the decoder's buffers are; the rows and columns
// beyond the picture are blanked (Y 0, U and V 127).
bool mpgst_frame_get_last(ZVMPContext* handle, int track, Picture* out)
{
    // The sink is referenced under padLock and released once the sample is taken; the sample holds
    // its own reference to the buffer.
    GstElement* sink = nullptr;
    {
        std::lock_guard<std::mutex> lock(handle->padLock);
        if (track < kZvmpChains && handle->gst.vsink[track])
            sink = GST_ELEMENT(gst_object_ref(handle->gst.vsink[track]));
    }
    GstSample* sample = sink ? gst_base_sink_get_last_sample(GST_BASE_SINK(sink)) : nullptr;
    if (sink)
        gst_object_unref(sink);
    GstVideoInfo info;
    GstVideoFrame frame;
    // Only I420 samples are accepted; any other format is reported as having no captured frame.
    bool mapped = sample && gst_sample_get_caps(sample) && gst_sample_get_buffer(sample)
        && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        && GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_I420
        && gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ);
    if (!mapped) {
        if (sample)
            gst_sample_unref(sample);
        MPGST_TRACE(1, "no captured video frame!");
        return false;
    }
    int w = GST_VIDEO_FRAME_WIDTH(&frame), h = GST_VIDEO_FRAME_HEIGHT(&frame);
    // Example: a 1920 x 1080 frame gives a 1920 x 1088 picture, whose rows 1080 to 1087 keep the
    // blank values set below.
    bool ok = w >= 2 && h >= 2 && out->allocate(RoundUp(w, 16), RoundUp(h, 16));
    if (ok) {
        std::memset(out->data, 0, std::size_t(out->width) * out->height);
        // U and V follow each other, so one memset of (width/2)*(height/2)*2 bytes covers both
        // planes.
        std::memset(out->u(), 127, std::size_t(out->width / 2) * (out->height / 2) * 2);
        const std::uint8_t* planes[3];
        for (int p = 0; p < 3; ++p)
            planes[p] = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
        // Copied row by row because the source stride may be wider than the visible width.
        for (int row = 0; row < h; ++row)
            std::memcpy(out->data + std::size_t(row) * out->width,
                planes[0] + std::size_t(row) * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), w);
        std::uint8_t* chroma[2] = {out->u(), out->v()};
        for (int p = 1; p < 3; ++p)
            for (int row = 0; row < h / 2; ++row)
                std::memcpy(chroma[p - 1] + std::size_t(row) * (out->width / 2),
                    planes[p] + std::size_t(row) * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p), w / 2);
    } else {
        MPGST_TRACE(1, "ZVMemAllocateNonCacheMem (%d bytes) failed", RoundUp(w, 16) * RoundUp(h, 16) * 3 / 2);
    }
    // The frame is unmapped before the sample that owns its buffer is released.
    gst_video_frame_unmap(&frame);
    gst_sample_unref(sample);
    return ok;
}

// Both pictures are mapped into the scaler's address space, where 0 means the mapping failed. Only
// the source Y address is passed; the destination U and V addresses follow Picture's layout, e.g.
// for 640 x 480, U at +307200 and V at +384000.
bool mpgst_frame_scale(const Picture& from, const Picture& to)
{
    int fd = board_open("/dev/zv_pp", O_RDWR);
    if (fd < 0) {
        MPGST_TRACE(1, "fail to open ( %s )", "/dev/zv_pp");
        return false;
    }
    std::uint32_t src = board_pp_map(from.data, from.bytes());
    std::uint32_t dst = board_pp_map(to.data, to.bytes());
    bool ok = false;
    if (src && dst) {
        ZvPpScaleRecord r;
        r.srcFormat = ZV_PP_FORMAT_YUV420;
        r.srcWidth = r.srcCropWidth = std::uint16_t(from.width);
        r.srcHeight = r.srcCropHeight = std::uint16_t(from.height);
        r.srcAddrY = src;
        r.dstFormat = ZV_PP_FORMAT_YUV420;
        r.dstWidth = r.dstCropWidth = std::uint16_t(to.width);
        r.dstHeight = r.dstCropHeight = std::uint16_t(to.height);
        r.dstAddrY = dst;
        r.dstAddrU = dst + std::uint32_t(to.width * to.height);
        r.dstAddrV = r.dstAddrU + std::uint32_t(to.width * to.height / 4);
        ok = board_ioctl(fd, ZV_PP_IOC_SCALE, &r) == 0;
        if (!ok)
            MPGST_TRACE(1, "fail to IOCTL ( ZV_PP_IOC_SCALE )");
    }
    // Each mapping that succeeded is undone, even when the ioctl failed.
    if (src)
        board_pp_unmap(src);
    if (dst)
        board_pp_unmap(dst);
    board_close(fd);
    return ok;
}

// Leaves the answer to `request` in shared memory and calls back; false
// (and no callback) when it cannot be served.
bool ServeFrameRequest(ZVMPContext* handle, ZVMPFrameRequestParam* request)
{
    float zoom = request->zoom;
    // Written as a negated range test so that a NaN zoom is rejected too.
    if (!(zoom >= 0.0f && zoom <= 10.0f)) {
        MPGST_TRACE(1, "invalid zoom_factor (%.1f)", double(zoom));
        return false;
    }
    int track = request->layer;
    // A layer outside 0..2 is replaced by 0, and the change is written back into the request.
    if (track < 0 || track > 2) {
        MPGST_TRACE(1, "invalid layer index (%d), force to set main layer (0)", track);
        track = 0;
        request->layer = 0;
    }
    int dispW = request->dispWidth, dispH = request->dispHeight;
    if (dispW <= 0 || dispH <= 0 || request->width == 0 || request->height == 0) {
        MPGST_TRACE(1, "invalid request size (%d x %d), image (%d x %d)", dispW, dispH, request->width,
            request->height);
        return false;
    }
    int x = request->x, y = request->y;
    // The touch point is in screen coordinates and must lie in the enabled window, edges included.
    // It is rescaled to display size only when the window is smaller. Example: left 100, width
    // 400, dispW 800, x 300 gives (300-100)*800/400 = 400.
    if (track < 2 && handle->display.window[track].enable) {
        const ZVMPWindow& w = handle->display.window[track];
        if (x < w.left || y < w.top || x > w.left + w.width || y > w.top + w.height) {
            MPGST_TRACE(1, "incorrect touch point (x.%d, y.%d)", x, y);
            return false;
        }
        if ((w.width < dispW || w.height < dispH) && w.width > 0 && w.height > 0) {
            x = (x - w.left) * dispW / w.width;
            y = (y - w.top) * dispH / w.height;
        }
    }
    // A zoom of exactly 1 is answered with false and no callback.
    if (zoom == 1.0f) {
        MPGST_TRACE(2, "zoom X %.1f : nothing to do for zoom", double(zoom));
        return false;
    }
    Picture frame;
    if (!mpgst_frame_get_last(handle, track, &frame))
        return false;
    // Because both guards release on every return, the swap below still leaves each buffer freed
    // exactly once.
    std::unique_ptr<Picture, void (*)(Picture*)> frameGuard(&frame, [](Picture* p) { p->release(); });
    // Display to frame pixels: x 400, dispW 800 and a frame width of 1920 give cx 960.
    int cx = x * frame.width / dispW, cy = y * frame.height / dispH;

    Picture zoomed;
    std::unique_ptr<Picture, void (*)(Picture*)> zoomGuard(&zoomed, [](Picture* p) { p->release(); });
    if (zoom == 0.0f) {
        MPGST_TRACE(2, "zoom X %.1f : original size will be used", double(zoom));
    } else {
        // Example: display 800 x 480 at zoom 2.5 gives 2000 x 1200. A size beyond the frame only
        // means upscaling and is merely traced.
        int zw = RoundUp(int(float(dispW) * zoom), 4), zh = RoundUp(int(float(dispH) * zoom), 4);
        MPGST_TRACE(2, "disp size (%d x %d), zoom X %.1f, zoom size (%d x %d)", dispW, dispH, double(zoom), zw, zh);
        if (zw > frame.width || zh > frame.height) {
            MPGST_TRACE(2, "zoom size (%d x %d) is over than the original size of image (%d x %d)", zw, zh,
                frame.width, frame.height);
            MPGST_TRACE(2, "upscaling... (no zoom limit)");
        }
        // If allocation or scaling fails, the unscaled frame is cut instead.
        if (!zoomed.allocate(zw, zh)) {
            MPGST_TRACE(1, "ZVMemAllocateNonCacheMem (%d bytes) failed", zw * zh * 3 / 2);
        } else if (mpgst_frame_scale(frame, zoomed)) {
            // From here on the scaled picture is the frame, and the centre is mapped again onto
            // its size.
            std::swap(frame, zoomed);
            cx = x * frame.width / dispW;
            cy = y * frame.height / dispH;
        }
    }

    // The cut: never larger than the frame, so it always lies inside it.
    int ow = std::min(RoundUp(request->width, 16), frame.width & ~15);
    // The requested size is rounded up to 16 and capped at the frame size floored to 16; for
    // example, a 300 x 200 request on 1920 x 1088 gives 304 x 208.
    int oh = std::min(RoundUp(request->height, 16), frame.height & ~15);
    if (ow <= 0 || oh <= 0) {
        MPGST_TRACE(1, "frame (%d x %d) too small for an image", frame.width, frame.height);
        return false;
    }
    // The cut is centred on the point, pushed inside the frame and made even so that
    // half-resolution chroma lines up. Example: cx 960 and ow 304 give 808.
    int ox = std::clamp(cx - ow / 2, 0, frame.width - ow) & ~1;
    int oy = std::clamp(cy - oh / 2, 0, frame.height - oh) & ~1;
    // With nothrow, a failed allocation yields null and the request is refused instead of
    // throwing.
    std::unique_ptr<std::uint8_t[]> crop(new (std::nothrow) std::uint8_t[std::size_t(ow) * oh * 3 / 2]);
    if (!crop) {
        MPGST_TRACE(1, "crop_mem allocation failed (%d bytes)", ow * oh * 3 / 2);
        return false;
    }
    std::uint8_t* cropU = crop.get() + std::size_t(ow) * oh;
    std::uint8_t* cropV = cropU + std::size_t(ow / 2) * (oh / 2);
    for (int row = 0; row < oh; ++row)
        std::memcpy(crop.get() + std::size_t(row) * ow, frame.data + std::size_t(oy + row) * frame.width + ox, ow);
    for (int row = 0; row < oh / 2; ++row) {
        // Chroma rows and columns start at half of the luma offsets.
        std::size_t from = std::size_t(oy / 2 + row) * (frame.width / 2) + ox / 2;
        std::memcpy(cropU + std::size_t(row) * (ow / 2), frame.u() + from, ow / 2);
        std::memcpy(cropV + std::size_t(row) * (ow / 2), frame.v() + from, ow / 2);
    }

    std::size_t size;
    switch (request->format) {
    case ZVMP_FRAME_YUV420: size = std::size_t(ow) * oh * 3 / 2; break;
    case ZVMP_FRAME_RGB565: size = std::size_t(ow) * oh * 2; break;
    case ZVMP_FRAME_RGB888: size = std::size_t(ow) * oh * 3; break;
    default: MPGST_TRACE(1, "invalid image format (%d)", request->format); return false;
    }
    // Any earlier block is destroyed before one is made with the same key, so each handle keeps
    // one block and the address from the previous answer is no longer usable.
    if (handle->frameShm) {
        ZVBBShmDestroy(handle->frameShm);
        handle->frameShm = 0;
        handle->frameShmAddress = nullptr;
    }
    handle->frameShm = ZVBBShmCreate(kFrameShmKey, size, &handle->frameShmAddress);
    if (!handle->frameShm) {
        MPGST_TRACE(1, "ZVBBShmCreate (%zu bytes) failed", size);
        return false;
    }
    auto* out = static_cast<std::uint8_t*>(handle->frameShmAddress);
    if (request->format == ZVMP_FRAME_YUV420) {
        std::memcpy(out, crop.get(), size);
    } else {
        // The conversion table is rebuilt before every RGB conversion.
        ConvBuildYUVtoRGBTable();
        (request->format == ZVMP_FRAME_RGB565 ? ConvIYUVtoRGB565 : ConvIYUVtoRGB888)(
            out, ow, oh, 0, crop.get(), cropU, cropV, 0);
    }
    // The request is rewritten with the result: byte size, cut size, and the touch point relative
    // to the cut, kept inside it.
    request->size = std::uint32_t(size);
    request->width = std::uint16_t(ow);
    request->height = std::uint16_t(oh);
    request->x = std::uint16_t(std::clamp(cx - ox, 0, ow - 1));
    request->y = std::uint16_t(std::clamp(cy - oy, 0, oh - 1));
    // The request is filled in even when no callback is set.
    if (handle->callback)
        handle->callback(ZVMP_MSG_FRAME_DONE, request, int(sizeof(*request)));
    return true;
}

}  // namespace

int ZVMPGst_RequestFrameData(ZVMPContext* handle, ZVMPFrameRequestParam* request)
{
    if (!handle->frameSem) {
        handle->frameSem = new sem_t;
        sem_init(handle->frameSem, 0, 1);
    }
    sem_wait(handle->frameSem);
    // The result is discarded, so callers learn about success only through the callback.
    ServeFrameRequest(handle, request);
    sem_post(handle->frameSem);
    return 1;
}
