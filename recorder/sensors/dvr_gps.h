// The GPS task: reads NMEA from the receiver on "/dev/ttyAMA1", writes each
// valid RMC sentence to the recording's data track, keeps the shared
// status record's gpsExist/gpsFix, posts DVR_GPS_CONNECTED / DISCONNECTED /
// FIXED / UNFIXED to the main loop, and sets the board's clock from
// satellite time at the first valid RMC after start or after a silence,
// and again every 12 hours.
//
// Thread contract: start and stop from the main thread; the task is one
// thread that owns the port and the reader. It writes the two status flags
// and reads the recorder's sub-status without a lock (word reads).
#pragma once

#include "dvr_message.h"

#include <ctime>

int GpsManageStart(DVR_MSG_HANDLE queue);
void GpsManageStop();

// The earliest time the GPS may set the clock to: the firmware's build
// time (see GpsClockTime in gps_nmea.h).
time_t GpsClockFloor();
