/*
 * Simulates a GPS receiver behind a pseudo-terminal: open() creates the pty, publishes the slave
 * path and, when asked, starts a thread that calls tick() just after each UTC second. Each tick
 * drains what was written to the port, moves the position while the car drives, and, when the
 * receiver is powered and not silent, writes one RMC and one GSA sentence framed by Sentence().
 * Losing power resets the count toward the time to first fix, which each receiver copies from a
 * shared setting when it is built. stop() ends the thread before closing both pty ends.
 */
#include "gps_receiver.h"

#include "registry.h"
#include "sim_log.h"
#include "sim_state.h"
#include "world.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int kGpsPower = 106;
constexpr double kDrivingSpeed = 16.7;  // m/s, 60 km/h
// Each GpsReceiver copies this once, when it is constructed, so a change affects only receivers
// built afterwards.
std::atomic<int> g_timeToFix {0};

// "ddmm.mmmm" (or "dddmm.mmmm") from decimal degrees.
std::string DegreesMinutes(double degrees, int width)
{
    // The sign is dropped, since the sentences always say N and E; 37.5665 gives 37 degrees and
    // 33.99 minutes, printed "3733.9900", and width 3 makes the longitude "12658.6800".
    double whole = std::floor(std::fabs(degrees));
    double minutes = (std::fabs(degrees) - whole) * 60.0;
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f", width, static_cast<int>(whole), minutes);
    return text;
}

}  // namespace

void SimGpsSetTimeToFix(int seconds)
{
    g_timeToFix = std::max(0, seconds);
}

int SimGpsTimeToFix()
{
    return g_timeToFix;
}

std::string GpsReceiver::Sentence(const std::string& body)
{
    // XOR of every body byte, printed as two upper-case hex digits.
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

bool GpsReceiver::open(bool thread)
{
    // Non-blocking, so the drain loop in tick() stops on an empty port and a write to a full one
    // returns instead of waiting.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        SimLog("gps: cannot create the serial port: %s", std::strerror(errno));
        return false;
    }
    const char* name = ptsname(m_master);
    if (!name)
        return false;
    // Holding the slave open keeps the port alive between the programs
    // that open it; raw, so nothing is echoed or translated.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave >= 0) {
        termios settings {};
        tcgetattr(m_slave, &settings);
        cfmakeraw(&settings);
        tcsetattr(m_slave, TCSANOW, &settings);
    }
    SimGpsSetPtyPath(name);
    if (thread) {
        m_running = true;
        m_thread = std::thread([this] {
            using namespace std::chrono;
            // Sentences leave at the start of each second, each carrying
            // its own second.
            long long second = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
            while (m_running) {
                tick(second++);
                // Wakes 2 ms past the next whole second, sleeping at most 100 ms at a time so
                // stop() is seen within about 100 ms.
                auto next = system_clock::time_point(seconds(second)) + milliseconds(2);
                while (m_running && system_clock::now() < next)
                    std::this_thread::sleep_for(std::min<system_clock::duration>(next - system_clock::now(), milliseconds(100)));
            }
        });
    }
    return true;
}

void GpsReceiver::stop()
{
    // The exchange makes a second stop(), as from the destructor, skip the join.
    if (m_running.exchange(false))
        m_thread.join();
    if (m_master >= 0) {
        SimGpsSetPtyPath("");
        ::close(m_master);
        m_master = -1;
    }
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
}

std::string GpsReceiver::tick(long long utc)
{
    // Whatever a program wrote to the receiver is read and dropped.
    char drain[256];
    while (m_master >= 0 && ::read(m_master, drain, sizeof drain) > 0) {
    }
    bool driving = SimMotionDriving();
    if (driving) {
        const double metresPerDegree = 111320.0;
        // One tick stands for one second, so each moves 16.7 m along the course; at 45 degrees
        // about 11.8 m go north, roughly 0.000106 degrees of latitude, and longitude is scaled by
        // the cosine of the new latitude.
        m_latitude += kDrivingSpeed * std::cos(m_course * M_PI / 180) / metresPerDegree;
        m_longitude += kDrivingSpeed * std::sin(m_course * M_PI / 180) / (metresPerDegree * std::cos(m_latitude * M_PI / 180));
    }
    SimGpsMode mode = SimGpsModeNow();
    bool powered = SimPowerOn() && !(SimGpioDirection(kGpsPower) == 1 && SimGpioLevel(kGpsPower) == 0);
    if (!powered || m_master < 0) {
        m_poweredSeconds = 0;  // the next power-on starts the search again
        return "";
    }
    // Counted in ticks, not by the clock: a clock set meanwhile changes
    // nothing.
    bool searching = m_poweredSeconds < m_timeToFix;
    if (searching)
        ++m_poweredSeconds;
    if (mode == SimGpsSilent)
        return "";
    time_t seconds = static_cast<time_t>(utc);
    std::tm t {};
    gmtime_r(&seconds, &t);
    char time[32], date[32];
    std::snprintf(time, sizeof time, "%02d%02d%02d.00", t.tm_hour, t.tm_min, t.tm_sec);
    std::snprintf(date, sizeof date, "%02d%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    if (searching)
        mode = SimGpsNoFix;
    bool valid = mode == SimGpsFix || mode == SimGps2D;
    char body[160];
    std::snprintf(body, sizeof body, "GPRMC,%s,%c,%s,N,%s,E,%.1f,%.1f,%s,,,%c", time, valid ? 'A' : 'V',
        DegreesMinutes(m_latitude, 2).c_str(), DegreesMinutes(m_longitude, 3).c_str(),
        driving ? kDrivingSpeed * 1.943844 : 0.0, m_course, date, valid ? 'A' : 'N');
    std::string text = Sentence(body);
    // GSA fix type 3, 2, or 1 for no fix, which also covers a search still running; only types
    // above 1 list satellites.
    int fix = mode == SimGpsFix ? 3 : mode == SimGps2D ? 2 : 1;
    std::snprintf(body, sizeof body, "GPGSA,A,%d,%s,2.1,1.2,1.7", fix, fix > 1 ? "04,05,09,12,24,29,,,,,," : ",,,,,,,,,,,");
    text += Sentence(body);
    ssize_t written = ::write(m_master, text.data(), text.size());
    (void)written;  // a full port (nobody reading) loses sentences, like a UART
    return text;
}

void RegisterGpsReceiver(SimRegistry& registry)
{
    registry.addService(std::make_unique<GpsReceiver>());
    registry.addCommand("gps", "gps fix|2d|nofix|silent  what the GPS receiver reports", [](const std::vector<std::string>& args) {
        static const char* const modes[] = {"fix", "2d", "nofix", "silent"};
        // The argument count sits in the loop condition, so anything but one argument falls
        // through to the usage error.
        for (int mode = 0; args.size() == 1 && mode < 4; ++mode) {
            if (args[0] == modes[mode]) {
                if (SimCheckOnly())
                    return SimOk();
                // The cast relies on modes[] listing the enum values in order.
                SimGpsSetMode(static_cast<SimGpsMode>(mode));
                SimLog("world: GPS %s", modes[mode]);
                return SimOk();
            }
        }
        return SimError("usage: gps fix|2d|nofix|silent");
    });
    registry.markCheckable("gps");
}
