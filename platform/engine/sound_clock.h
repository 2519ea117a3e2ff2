// Puts a sound source's time stamps on the camera clock when the driver
// stamps on another clock (alsasrc trusts the driver's stamps on a
// monotonic pipeline, which could put the sound seconds or years away from
// the frames). Such stamps are moved by one offset, measured on arrival:
// the least late buffer gives it, so the sound stays continuous when the
// machine is slow to deliver a buffer (stamping each buffer on arrival
// would turn that delay into silence and the catch-up into lost samples).
// A jump of the driver's clock measures the offset again.
// Thread contract: one thread (the capture's streaming thread) owns it.
#pragma once

#include <cstdint>

namespace zvdvr {

class SoundClock {
public:
    static constexpr std::int64_t kMaxSkewNs = 2000000000LL;

    // The camera-clock time of a buffer stamped `stampNs` that lasts
    // `durationNs` and arrived at `nowNs`. `firstOff` is set once, on the
    // first buffer found off the clock.
    std::int64_t map(std::int64_t stampNs, std::int64_t durationNs, std::int64_t nowNs, bool* firstOff)
    {
        *firstOff = false;
        if (!m_off && stampNs > nowNs - kMaxSkewNs && stampNs < nowNs + kMaxSkewNs)
            return stampNs;
        std::int64_t arrival = nowNs - durationNs - stampNs;
        if (!m_off || arrival < m_offsetNs || arrival - m_offsetNs > kMaxSkewNs)
            m_offsetNs = arrival;
        *firstOff = !m_off;
        m_off = true;
        return stampNs + m_offsetNs;
    }
    void reset() { m_off = false; }

private:
    bool m_off = false;
    std::int64_t m_offsetNs = 0;
};

}  // namespace zvdvr
