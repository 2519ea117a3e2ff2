// The GPS receiver: a pseudo-terminal whose slave side is the board's
// "/dev/ttyAMA1", fed with NMEA RMC and GSA sentences once a second along
// a route (moving while the car drives). The mode (fix, 2-D, no fix,
// silent) comes from the board state; the receiver is silent while the
// board is off or its power line (GPIO 106) is driven low. Like a real
// receiver it needs a while after being powered before its first fix
// (time to first fix, counted in its own seconds): until then it reports
// no fix whatever the mode. boardsim takes the time from ".sim/board.conf"
// (`gps_start`: hot, a few seconds, or cold, tens of seconds); a receiver
// made by a test has its fix at once unless SimGpsSetTimeToFix said other.
//
// Thread contract: tick() is called by the feeder thread only (or by a
// test that did not start the thread).
#pragma once

#include "sim_registry.h"

#include <atomic>
#include <string>
#include <thread>

constexpr int kGpsHotStartSeconds = 5;
constexpr int kGpsColdStartSeconds = 35;
// Time to first fix of receivers made from now on (0 until set).
void SimGpsSetTimeToFix(int seconds);
int SimGpsTimeToFix();

class GpsReceiver : public SimService {
public:
    ~GpsReceiver() override { stop(); }
    // Opens the pty and publishes its slave path; starts the 1 Hz thread
    // unless `thread` is false.
    bool open(bool thread);
    bool start() override { return open(true); }
    void stop() override;

    // One second of the receiver: writes the sentences for UTC time
    // `utc`; returns what was written.
    std::string tick(long long utc);

    // "$GPRMC,...*hh\r\n" with the checksum of the text between $ and *.
    static std::string Sentence(const std::string& body);

private:
    int m_master = -1;
    int m_slave = -1;
    double m_latitude = 37.5665;   // degrees north
    double m_longitude = 126.9780; // degrees east
    double m_course = 45.0;
    int m_timeToFix = SimGpsTimeToFix();
    int m_poweredSeconds = 0;  // seconds since the receiver was powered
    std::atomic<bool> m_running {false};
    std::thread m_thread;
};
