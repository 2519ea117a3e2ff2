// The board's real-time clock "/dev/rtc0", read and set by the recorder
// (the storage manager's start-up clock check, the GPS clock).
//
// Thread contract: any thread; each call opens the device for itself.
#pragma once

#include <ctime>

// Writes `time` (null: the current time) to the clock as local time: 1 / 0.
int DVRSetRtcTime(const time_t* time);
// Reads the clock as local time without daylight saving into `time` (when
// not null) and, with `setSystem`, sets the system clock from it: 1 / 0.
int DVRGetRtcTime(time_t* time, int setSystem);
