// The preview: window N of the display parameters shows channel N in a video
// plane of the board (frame buffer "/dev/fb1" = TV, any other = LCD; layer
// 1 = top, 0 = bottom). Pictures are handed over at most 15 times a second.
// Thread contract: configure()/close() from the caller's threads, show()
// from the capture threads; one mutex guards the windows.
#pragma once

#include "zvdvr.h"

#include <cstdint>
#include <mutex>

namespace zvdvr {

class Preview {
public:
    ~Preview();
    void configure(const ZVDVR_DISPLAY_PARAM& param);
    void show(int channel, const std::uint8_t* i420, int width, int height, std::int64_t timeNs);
    void close();

private:
    struct Window {
        int plane = -1;
        int output = -1;
        int layer = -1;
        bool on = false;
        std::int64_t lastNs = 0;
    };
    std::mutex m_mutex;
    Window m_window[ZVDVR_MAX_WINDOWS];
};

}  // namespace zvdvr
