// The clock of bbui's device services: a 32-bit millisecond counter of the
// monotonic clock and a sleep, both replaceable by tests so that minutes of
// device time (MCU read-back retries, panel waits, debounce timers) pass in
// no time. The counter wraps after 49.7 days of uptime; spans are taken by
// UiMsSince, the difference of the same width, which stays right across
// the wrap.
//
// Thread contract: any thread; a test installs its clock before the
// services start and removes it after they stopped.
#pragma once

#include <cstdint>

using UiMs = std::uint32_t;

UiMs UiNowMs();
void UiSleepMs(int ms);
// Milliseconds from `since` to `now`, across the counter's wrap.
inline UiMs UiMsSince(UiMs now, UiMs since) { return static_cast<UiMs>(now - since); }

// Replaces the clock and the sleep (null restores the real ones).
void UiSetClock(UiMs (*now)(), void (*sleep)(int ms));
