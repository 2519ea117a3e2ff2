// Waiting for another process to reach a point, without fixed sleeps.
#pragma once

#include <sys/types.h>

namespace zvtest {

// True once process `pid` is blocked in a sleep (nanosleep or
// clock_nanosleep), within `timeoutMs`; false when it ended or the time
// passed. A program that looks at something once and then polls in a
// sleeping loop (the SD monitor) has taken its first look by then.
bool WaitUntilAsleep(pid_t pid, int timeoutMs = 20000);

}  // namespace zvtest
