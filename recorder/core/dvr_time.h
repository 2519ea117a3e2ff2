// The recorder's clocks: the monotonic millisecond clock every time-out and
// debounce uses, and the wall-clock start time.
//
// Thread contract: any thread; DVRSetmsTimeSource is for tests, before the
// tasks start.
#pragma once

#include <ctime>

void DVRTimeStart();
time_t DVRGetStartTime();
// Milliseconds of the monotonic clock as a 32-bit value widened with its
// sign (it wraps like the device's after about 24.8 days).
long DVRGetmsTime();
// Replaces the clock (tests); null restores the monotonic clock.
void DVRSetmsTimeSource(long (*source)());
