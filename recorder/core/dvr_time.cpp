// Monotonic millisecond clock and wall-clock start time of the recorder.
#include "dvr_time.h"

#include "board.h"

#include <atomic>
#include <cstdint>

namespace {
// Stays 0 until DVRTimeStart stores the wall-clock time, so DVRGetStartTime answers 0 before then.
std::atomic<time_t> g_startTime{0};
std::atomic<long (*)()> g_source{nullptr};
}  // namespace

void DVRTimeStart()
{
    g_startTime = time(nullptr);
}

time_t DVRGetStartTime()
{
    return g_startTime;
}

long DVRGetmsTime()
{
    if (long (*source)() = g_source.load())
        return source();
    // Keeps only the low 32 bits of the uptime and widens them with their sign, so the value turns
    // negative at the wrap, as DVRmsSince expects.
    auto ms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(board_uptime_ms()));
    return static_cast<long>(static_cast<std::int32_t>(ms));
}

void DVRSetmsTimeSource(long (*source)())
{
    g_source = source;
}
