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
// Milliseconds from `then` to `now`, two readings of DVRGetmsTime, taken as
// the difference of 32-bit values so that it stays right across the wrap.
// Every time rule compares through it, never `now - then` in a wider type.
inline long DVRmsSince(long now, long then)
{
    return static_cast<long>(static_cast<int>(static_cast<unsigned>(now) - static_cast<unsigned>(then)));
}
// Replaces the clock (tests); null restores the monotonic clock.
void DVRSetmsTimeSource(long (*source)());
