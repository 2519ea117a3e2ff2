// The device services' clock (see ui_clock.h).
#include "ui_clock.h"

#include <time.h>

#include <atomic>

namespace {

// Hooks set by UiSetClock; atomic so any thread may read them while a test swaps them.
std::atomic<UiMs (*)()> g_now {nullptr};
std::atomic<void (*)(int)> g_sleep {nullptr};

}  // namespace

UiMs UiNowMs()
{
    if (auto now = g_now.load())
        return now();
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<UiMs>(static_cast<std::uint64_t>(t.tv_sec) * 1000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000000u);
}

void UiSleepMs(int ms)
{
    if (auto sleep = g_sleep.load()) {
        sleep(ms);
        return;
    }
    if (ms <= 0)
        return;
    timespec wait {ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep writes the time left back into wait, so an interrupted sleep resumes for the rest
    // only.
    while (nanosleep(&wait, &wait) != 0) {
    }
}

void UiSetClock(UiMs (*now)(), void (*sleep)(int ms))
{
    // Each pointer is stored on its own; null restores only that real function.
    g_now = now;
    g_sleep = sleep;
}
