// Power of the GPS receiver (GPIO 106 "GPS_PWR", 1 = on). The recorder
// reads the receiver; the UI only switches it on at start and off at exit.
// Thread contract: the main thread.
#pragma once

enum { GPS_POWER_LINE = 106 };

int GpsInit();
int GpsExit();
