// The real-time clock "/dev/rtc0", opened for each call.
// Thread contract: any thread.
#pragma once

#include <ctime>

enum : unsigned long {
    RTC_IOC_READ_TIME = 0x80247009,
    RTC_IOC_SET_TIME = 0x4024700A,
};

// Sets the clock from the nine calendar fields; 1, or 0 on failure.
int RtcSetTime(const struct tm* time);
// Fills the nine calendar fields from the clock. Returns 0 in every case;
// on failure the record is left as it was.
int RtcGetTime(struct tm* time);
