// Fuzz target: accelerometer readings and the recorder's situation as the
// G-sensor detector sees them. The first bytes choose the run's levels and
// parking settings; then each 4 bytes are one 50 ms cycle: x, y, z and a
// byte of flags (parking, sub-status, message-ready, a clock jump). Every
// notice must be well formed, and a run that asked for a mode change stays
// silent.
#include "gsensor_detect.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    GSensorConfig config{};
    for (int axis = 0; axis < 3; ++axis) {
        config.level[axis] = data[axis];
        config.threshold[axis] = data[axis] * 10 / 18;
    }
    config.autoEnter = data[3] % 3;
    config.stillMs = 1000L * (data[3] >> 2);
    config.eventMs = 30000;
    GSensorDetector detector;
    long now = 2147400000;  // the 32-bit clock wraps during long inputs
    detector.start(config, now);
    bool silent = false;
    for (size_t at = 4; at + 4 <= size; at += 4) {
        uint8_t flags = data[at + 3];
        GSensorSituation s{(flags & 1) != 0, (flags & 6) == 2 ? 2 : (flags & 6) == 4 ? 9 : 3, (flags & 8) != 0};
        now += (flags & 0x30) == 0x30 ? 40000 : 50;
        GSensorNotice n;
        detector.reading(now, static_cast<int8_t>(data[at]), static_cast<int8_t>(data[at + 1]),
            static_cast<int8_t>(data[at + 2]), s, &n);
        if (silent && n.kind != GSENSOR_NONE)
            std::abort();
        if (n.kind == GSENSOR_EVENT) {
            if (n.eventKind != 1 && n.eventKind != 2)
                std::abort();
            for (int r : n.range)
                if (r < 0 || r > 255)
                    std::abort();
        }
        if (n.kind == GSENSOR_MOVEMENT_IN || n.kind == GSENSOR_MOVEMENT_OUT)
            silent = true;
        if (silent != detector.silent())
            std::abort();
    }
    return 0;
}
