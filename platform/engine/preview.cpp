// Preview windows in the board's video planes.
#include "preview.h"

#include "board_video_plane.h"
#include "zv_trace.h"

#include <cstring>

namespace zvdvr {

namespace {
// 1e9 / 15 ns, about 66.7 ms, is the minimum gap between pictures handed to one window.
constexpr std::int64_t kMinPeriodNs = 1000000000LL / 15;
}

Preview::~Preview() { close(); }

void Preview::configure(const ZVDVR_DISPLAY_PARAM& param)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < ZVDVR_MAX_WINDOWS; ++i) {
        const ZVDVR_DISPLAY_WINDOW& p = param.window[i];
        Window& w = m_window[i];
        // The one extra zero byte terminates the device name even when the field is completely
        // full.
        char device[sizeof p.device + 1] = {};
        std::memcpy(device, p.device, sizeof p.device);
        int output = std::strcmp(device, "/dev/fb1") == 0 ? BOARD_OUTPUT_TV : BOARD_OUTPUT_LCD;
        int layer = p.layer ? 1 : 0;
        // A plane belongs to one output, so a change of output closes it and opens a new one.
        if (w.plane >= 0 && w.output != output) {
            board_vplane_close(w.plane);
            w.plane = -1;
        }
        if (w.plane < 0 && p.on) {
            w.plane = board_vplane_open(output, layer);
            if (w.plane < 0) {
                ZV_TRACE(ZV_TRACE_ERROR, "preview window %d: no video plane\n", i);
                // The window stays without a plane; the next configure() tries to open it again.
                continue;
            }
            w.output = output;
            w.layer = layer;
        }
        if (w.plane < 0)
            continue;
        // The layer is recorded only if setting it succeeded, so a failed change is retried on the
        // next configure().
        if (w.layer != layer && board_vplane_set_layer(w.plane, layer) >= 0)
            w.layer = layer;
        board_vplane_set_window(w.plane, p.x, p.y, p.width, p.height, p.on != 0);
        w.on = p.on != 0;
    }
}

void Preview::show(int channel, const std::uint8_t* i420, int width, int height, std::int64_t timeNs)
{
    if (channel < 0 || channel >= ZVDVR_MAX_WINDOWS)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    Window& w = m_window[channel];
    // A lastNs of 0 means nothing has been shown yet, so the first picture always passes the rate
    // limit.
    if (w.plane < 0 || !w.on || (w.lastNs && timeNs - w.lastNs < kMinPeriodNs))
        return;
    w.lastNs = timeNs;
    // In I420 the U plane follows the full-size Y plane and the V plane follows U; each chroma
    // plane is width/2 by height/2.
    const std::uint8_t* u = i420 + std::size_t(width) * height;
    const std::uint8_t* v = u + std::size_t(width / 2) * (height / 2);
    board_vplane_put_i420(w.plane, i420, u, v, width, height, width, width / 2);
}

void Preview::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Window& w : m_window) {
        if (w.plane >= 0)
            board_vplane_close(w.plane);
        // The reset leaves plane at -1, so show() does nothing until configure() opens the window
        // again.
        w = Window{};
    }
}

}  // namespace zvdvr
