// Where continuous and sub-stream files are cut: every file length from a
// base time (the first frame of the recording, or the moment continuous
// recording was switched on), until a last cut where it was switched off.
// Each encoder asks it, frame by frame and on the frame's capture time,
// whether this frame is the first of a new file; the writer cuts on the same
// times. So a file boundary follows the recorded frames, however late the
// writer thread runs behind the cameras.
// A frame counts as at or after a cut when it is at most `slack` before it
// (half the shortest frame period): frame times and file lengths are not
// exact multiples of each other.
// Thread contract: every call from any thread (one mutex).
#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <set>

namespace zvdvr {

class CutClock {
public:
    static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min() / 4;

    // Off, no frame seen.
    void reset(std::int64_t periodNs, std::int64_t slackNs);
    // Cuts from `nowNs` on, or from the first frame when none was seen yet.
    // Returns true when the base waits for the first frame.
    bool start(std::int64_t nowNs);
    // The last cut at `nowNs`; none after it.
    void stop(std::int64_t nowNs);
    // One more key frame at `timeNs` (the end of an event, parking or manual
    // file), asked for by the calling thread at once rather than by the
    // writer when it gets to the command.
    void keyAt(std::int64_t timeNs);
    // A frame captured at `timeNs` (the first one fixes a waiting base).
    void noteFrame(std::int64_t timeNs);
    // The latest cut or key time at or before `timeNs + slack`, kNone when
    // there is none.
    std::int64_t cutBefore(std::int64_t timeNs) const;
    std::int64_t base() const;
    std::int64_t slack() const;
    // CLOCK_MONOTONIC time of the newest frame noted, 0 before the first.
    std::int64_t latestFrame() const;

private:
    mutable std::mutex m_mutex;
    std::int64_t m_period = 1000000000LL;
    std::int64_t m_slack = 0;
    bool m_on = false;
    bool m_waitFirst = false;
    std::int64_t m_base = kNone;
    std::int64_t m_stop = kNone;        // last cut after the clock was stopped
    std::int64_t m_latestFrame = 0;
    std::set<std::int64_t> m_keys;      // from keyAt()
};

}  // namespace zvdvr
