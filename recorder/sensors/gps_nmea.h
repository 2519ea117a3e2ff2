// The GPS reader: assembles NMEA sentences from the serial port's bytes,
// parses RMC (time, date, status) and GSA (fix mode), and decides the
// notices for the main loop, the data-track records and when to set the
// clock. It holds no clock, port or thread: the GPS task feeds it bytes and
// time-outs with their times; tests feed it replayed logs.
//
// Thread contract: one reader belongs to the GPS task (one thread).
#pragma once

#include <cstddef>
#include <ctime>

// What the reader asks of the world around it.
class GpsSink {
public:
    virtual ~GpsSink() = default;
    virtual void notice(int id) = 0;                           // DVR_GPS_*
    virtual void record(const char* sentence, int length) = 0;  // a valid RMC
    // Sets the board's clock to `time` (local time); true on success.
    virtual bool setClock(time_t time) = 0;
};

// What the recorder is doing when a sentence arrives.
struct GpsSituation {
    int subStatus = 0;   // 9: an event recording is in progress
    int timeZone = 0;    // hours added to satellite time
};

enum {
    GPS_RECEIVE_BUFFER = 384,
    GPS_LINE_BUFFER = 128,
    GPS_SILENCE_MS = 10000,
    GPS_CLOCK_PERIOD_MS = 43200000,
};

// Seconds of a GPS week-number era (1024 weeks).
constexpr long long kGpsEraSeconds = 1024LL * 7 * 24 * 3600;

// The clock rule: the satellite's UTC fields (two-digit year) as the time
// to set, or false when the fields are not a date. A satellite time before
// `floor` (the firmware's build) comes from a receiver whose week number
// rolled over; it moves forward by whole 1024-week eras until it is not
// earlier than `floor`, so the clock is never set before the build. A time
// one era or more past `floor` is refused (no rollover explains it), as are
// 29 February of a common year and a second 60 that is no leap second.
bool GpsClockTime(int yy, int month, int day, int hour, int minute, int second, int timeZone, time_t floor,
    time_t* out);

class GpsReader {
public:
    explicit GpsReader(GpsSink* sink, time_t clockFloor);
    // Task start: empties the buffer; the clock is to be set at the next
    // valid RMC.
    void begin();
    // Bytes read from the port at `now`.
    void received(const char* bytes, size_t size, long now, const GpsSituation& situation);
    // A wait for input timed out at `now`.
    void idle(long now);

    bool exist() const { return m_exist; }
    bool fix() const { return m_fix; }
    bool setTimeFlag() const { return m_setTimeFlag; }

private:
    void sentence(const char* text, size_t length, long now, const GpsSituation& situation);
    bool rmc(const char* text, long now, const GpsSituation& situation);
    void gsa(const char* text);

    GpsSink* m_sink;
    time_t m_clockFloor;
    char m_buffer[GPS_RECEIVE_BUFFER];
    size_t m_used = 0;
    bool m_exist = false;
    bool m_fix = false;
    bool m_setTimeFlag = true;
    long m_setTimeTime = 0;
    long m_onTime = 0;
    // Last RMC and GSA fields; an empty field keeps the previous value.
    int m_hour = 0, m_minute = 0, m_second = 0;
    char m_status = 'V';
    int m_day = 0, m_month = 0, m_year = 0;
    bool m_timeDigits = false;
    bool m_dateDigits = false;
    int m_fixMode = 1;
};
