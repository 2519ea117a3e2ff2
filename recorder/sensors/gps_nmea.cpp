// The GPS reader: sentence assembly, RMC and GSA, notices and clock rule.
#include "gps_nmea.h"

#include "dvr_message.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

long Diff(long a, long b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Up to `count` fields of `text` (after the '$'), split at commas and ended
// by '*' or the end; each as a pointer and a length.
struct Fields {
    const char* at[20];
    size_t length[20];
    int count = 0;
};

Fields Split(const char* text)
{
    Fields f;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '*' || *p == '\0') {
            if (f.count < 20) {
                f.at[f.count] = start;
                f.length[f.count] = static_cast<size_t>(p - start);
                ++f.count;
            }
            if (*p != ',')
                break;
            start = p + 1;
        }
    }
    return f;
}

// Two digits at `index` of a field read at fixed width; anything that is
// not a digit (or missing) counts as 0.
int Pair(const char* field, size_t length, size_t index)
{
    int value = 0;
    for (size_t i = index; i < index + 2; ++i) {
        int digit = i < length && field[i] >= '0' && field[i] <= '9' ? field[i] - '0' : 0;
        value = value * 10 + digit;
    }
    return value;
}

// Whether a field starts with six digits (hhmmss, ddmmyy).
bool SixDigits(const char* field, size_t length)
{
    if (length < 6)
        return false;
    for (size_t i = 0; i < 6; ++i)
        if (field[i] < '0' || field[i] > '9')
            return false;
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Whether a sentence ("$...", without its line end) may be used: printable
// text, and a checksum that matches when it carries one.
bool Sound(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) {
            std::printf("GPS: sentence with binary bytes dropped\n");
            return false;
        }
    }
    const char* star = static_cast<const char*>(std::memchr(text, '*', length));
    if (!star)
        return true;  // receivers may leave the checksum out
    unsigned sum = 0;
    for (const char* p = text + 1; p < star; ++p)
        sum ^= static_cast<unsigned char>(*p);
    size_t at = static_cast<size_t>(star - text);
    int high = at + 1 < length ? HexDigit(star[1]) : -1;
    int low = at + 2 < length ? HexDigit(star[2]) : -1;
    if (high < 0 || low < 0 || static_cast<unsigned>(high * 16 + low) != sum) {
        std::printf("GPS: bad checksum, sentence dropped: %.*s\n", static_cast<int>(length < 100 ? length : 100), text);
        return false;
    }
    return true;
}

}  // namespace

bool GpsClockTime(int yy, int month, int day, int hour, int minute, int second, int timeZone, time_t floor,
    time_t* out)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || yy < 0 || yy > 99 || timeZone < -24 || timeZone > 24)
        return false;
    // Two-digit years are 2000 to 2099, where every fourth year is a leap
    // year (2000 included).
    int monthDays = kDays[month - 1] + (month == 2 && yy % 4 == 0 ? 1 : 0);
    if (day < 1 || day > monthDays || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return false;
    // A leap second is inserted only as 23:59:60 UTC on the last day of a
    // quarter (June and December in practice).
    if (second == 60 && (hour != 23 || minute != 59 || day != monthDays || month % 3 != 0))
        return false;
    std::tm t{};
    t.tm_year = 100 + yy;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = 0;
    time_t when = mktime(&t);
    if (when == static_cast<time_t>(-1))
        return false;
    for (int era = 0; when < floor && era < 8; ++era)
        when += static_cast<time_t>(kGpsEraSeconds);
    // A later time than one era past the floor cannot come from a receiver
    // that rolled over, nor from this firmware's life: a damaged date.
    if (when < floor || when >= floor + static_cast<time_t>(kGpsEraSeconds))
        return false;
    *out = when + static_cast<time_t>(timeZone) * 3600;
    return true;
}

GpsReader::GpsReader(GpsSink* sink, time_t clockFloor) : m_sink(sink), m_clockFloor(clockFloor) {}

void GpsReader::begin()
{
    m_used = 0;
}

void GpsReader::idle(long now)
{
    if (m_exist && Diff(now, m_onTime) > GPS_SILENCE_MS) {
        m_fix = false;
        m_exist = false;
        m_setTimeFlag = true;
        m_sink->notice(DVR_GPS_DISCONNECTED);
    }
}

void GpsReader::received(const char* bytes, size_t size, long now, const GpsSituation& situation)
{
    if (size == 0)
        return;
    m_onTime = now;
    if (!m_exist) {
        m_exist = true;
        m_sink->notice(DVR_GPS_CONNECTED);
    }
    if (!m_setTimeFlag && Diff(now, m_setTimeTime) >= GPS_CLOCK_PERIOD_MS)
        m_setTimeFlag = true;
    if (size > sizeof m_buffer) {
        bytes += size - sizeof m_buffer;
        size = sizeof m_buffer;
    }
    if (m_used + size > sizeof m_buffer)
        m_used = 0;
    std::memcpy(m_buffer + m_used, bytes, size);
    m_used += size;

    size_t keep = m_used;  // where the unconsumed text starts
    size_t pos = 0;
    while (pos < m_used) {
        const char* dollar = static_cast<const char*>(std::memchr(m_buffer + pos, '$', m_used - pos));
        if (!dollar) {
            keep = m_used;  // no sentence starts in the rest: drop it
            break;
        }
        size_t start = static_cast<size_t>(dollar - m_buffer);
        size_t end = start;
        while (end + 1 < m_used && !(m_buffer[end] == '\r' && m_buffer[end + 1] == '\n')) {
            // A '$' before the line end: the receiver cut the sentence
            // before it short (a reset, a lost byte run); the new one
            // starts here.
            if (m_buffer[end] == '$')
                start = end;
            ++end;
        }
        if (end + 1 >= m_used) {
            // An unfinished sentence: kept for the next read, so a sentence
            // that arrives in pieces is still read whole.
            keep = start;
            break;
        }
        sentence(m_buffer + start, end - start, now, situation);
        pos = end + 2;
        keep = pos;
    }
    if (keep >= m_used) {
        m_used = 0;
    } else {
        std::memmove(m_buffer, m_buffer + keep, m_used - keep);
        m_used -= keep;
    }
}

void GpsReader::sentence(const char* text, size_t length, long now, const GpsSituation& situation)
{
    if (length >= GPS_LINE_BUFFER) {
        std::printf("GPS: sentence of %zu bytes dropped (longer than %d)\n", length, GPS_LINE_BUFFER - 1);
        return;
    }
    if (!Sound(text, length))
        return;
    char line[GPS_LINE_BUFFER];
    std::memcpy(line, text, length);
    line[length] = '\0';
    // Any talker: "$GP" (GPS alone), "$GN" (several constellations), "$GL",
    // "$GA", "$BD" ...
    bool talker = length >= 6 && std::isupper(static_cast<unsigned char>(line[1]))
        && std::isupper(static_cast<unsigned char>(line[2]));
    if (talker && std::strncmp(line + 3, "RMC", 3) == 0) {
        if (rmc(line, now, situation))
            m_sink->record(line, static_cast<int>(length));
    } else if (talker && std::strncmp(line + 3, "GSA", 3) == 0) {
        gsa(line);
    }
}

// $GPRMC,hhmmss.ss,A,llll.ll,a,yyyyy.yy,a,x.x,x.x,ddmmyy,x.x,a*hh
// time, status (A valid, V warning), latitude and hemisphere, longitude and
// hemisphere, speed over ground (knots), course, date, magnetic variation.
bool GpsReader::rmc(const char* text, long now, const GpsSituation& situation)
{
    Fields f = Split(text + 1);
    if (f.count > 1 && f.length[1] > 0) {
        m_hour = Pair(f.at[1], f.length[1], 0);
        m_minute = Pair(f.at[1], f.length[1], 2);
        m_second = Pair(f.at[1], f.length[1], 4);
        m_timeDigits = SixDigits(f.at[1], f.length[1]);
    }
    if (f.count > 2 && f.length[2] > 0)
        m_status = f.at[2][0];
    if (f.count > 9 && f.length[9] > 0) {
        m_day = Pair(f.at[9], f.length[9], 0);
        m_month = Pair(f.at[9], f.length[9], 2);
        m_year = Pair(f.at[9], f.length[9], 4);
        m_dateDigits = SixDigits(f.at[9], f.length[9]);
    }
    bool valid = m_status == 'A';
    if (m_setTimeFlag && valid && situation.subStatus != 9) {
        time_t when = 0;
        // Fields with other characters than digits read as 0s; such a
        // time is no time to set the clock to.
        if (!m_timeDigits || !m_dateDigits
            || !GpsClockTime(m_year, m_month, m_day, m_hour, m_minute, m_second, situation.timeZone, m_clockFloor, &when)) {
            std::printf("GPS: satellite time %02d%02d%02d %02d%02d%02d not used for the clock\n", m_year, m_month, m_day,
                m_hour, m_minute, m_second);
        } else if (m_sink->setClock(when)) {
            m_setTimeFlag = false;
            m_setTimeTime = now;
        }
    }
    return valid;
}

// $GPGSA,A,3,04,05,...,pdop,hdop,vdop*hh: selection mode, fix mode
// (1 none, 2 2-D, 3 3-D), satellites, dilutions.
void GpsReader::gsa(const char* text)
{
    Fields f = Split(text + 1);
    if (f.count > 2 && f.length[2] > 0)
        m_fixMode = f.at[2][0] >= '0' && f.at[2][0] <= '9' ? f.at[2][0] - '0' : 0;
    if (m_fixMode == 3) {
        if (!m_fix) {
            m_fix = true;
            m_sink->notice(DVR_GPS_FIXED);
        }
    } else if (m_fix) {
        m_fix = false;
        m_sink->notice(DVR_GPS_UNFIXED);
    }
}
