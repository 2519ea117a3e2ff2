// The GPS reader replayed over NMEA logs: what it writes to the data
// track, the notices it posts, and when it sets the clock. Each log line is
// one read from the serial port or one wait that timed out, at a time
// relative to the previous line; its ".chk" file lists what came out.
//
// Log lines:
//   +MS TEXT       after MS ms, one read carrying TEXT: C escapes \r \n
//                  \xHH; a TEXT ending in "$" (nothing else) ends in "\r\n"
//   +MS idle       after MS ms, the 1 s wait ends without input
//   +MS idle N     N such waits, one a second
//   set tz H | set sub S | set floor YYYY-MM-DD
//   # comment
#include "dvr_message.h"
#include "gps_nmea.h"
#include "replay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>

namespace {

class Recorder : public GpsSink {
public:
    std::ostringstream out;
    long long ms = 0;
    bool clockWorks = true;

    void notice(int id) override
    {
        static const char* const names[] = {"DVR_GPS_CONNECTED", "DVR_GPS_DISCONNECTED", "DVR_GPS_FIXED",
            "DVR_GPS_UNFIXED"};
        out << "t=" << ms << " " << (id >= DVR_GPS_CONNECTED && id <= DVR_GPS_UNFIXED ? names[id - DVR_GPS_CONNECTED] : "?")
            << "\n";
    }
    void record(const char* sentence, int length) override
    {
        out << "t=" << ms << " record " << std::string(sentence, static_cast<size_t>(length)) << "\n";
    }
    bool setClock(time_t time) override
    {
        std::tm t{};
        gmtime_r(&time, &t);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
        out << "t=" << ms << " clock " << text << (clockWorks ? "" : " (refused)") << "\n";
        return clockWorks;
    }
};

// The board keeps local time with no zone of its own (TZ=UTC0).
void Utc()
{
    setenv("TZ", "UTC0", 1);
    tzset();
}

time_t Day(const std::string& text)
{
    std::tm t{};
    std::sscanf(text.c_str(), "%d-%d-%d", &t.tm_year, &t.tm_mon, &t.tm_mday);
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return timegm(&t);
}

std::string Unescape(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            bytes += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'r')
            bytes += '\r';
        else if (c == 'n')
            bytes += '\n';
        else if (c == 'x' && i + 2 < text.size() + 1) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            bytes += c;
    }
    return bytes;
}

std::string Replay(const std::string& log)
{
    Utc();
    Recorder sink;
    time_t floor = Day("2013-01-01");
    GpsSituation situation;
    std::istringstream lines(log);
    std::string line;
    // The floor is read before the reader is made.
    {
        std::istringstream scan(log);
        while (std::getline(scan, line))
            if (line.rfind("set floor ", 0) == 0)
                floor = Day(line.substr(10));
    }
    GpsReader reader(&sink, floor);
    reader.begin();
    long long start = 500000;  // the task starts some time after boot
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("set ", 0) == 0) {
            std::istringstream words(line.substr(4));
            std::string field, value;
            words >> field >> value;
            if (field == "tz")
                situation.timeZone = std::stoi(value);
            else if (field == "sub")
                situation.subStatus = std::stoi(value);
            else if (field == "clock")
                sink.clockWorks = value == "works";
            continue;
        }
        if (line[0] != '+') {
            ADD_FAILURE() << "bad log line: " << line;
            continue;
        }
        size_t space = line.find(' ');
        sink.ms += std::stoll(line.substr(1, space - 1));
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (rest.rfind("idle", 0) == 0) {
            int count = rest.size() > 5 ? std::stoi(rest.substr(5)) : 1;
            for (int i = 0; i < count; ++i) {
                if (i > 0)
                    sink.ms += 1000;
                reader.idle(static_cast<long>(start + sink.ms));
            }
            continue;
        }
        std::string bytes = Unescape(rest);
        if (!rest.empty() && rest.back() == '$')
            bytes = Unescape(rest.substr(0, rest.size() - 1)) + "\r\n";
        reader.received(bytes.data(), bytes.size(), static_cast<long>(start + sink.ms), situation);
    }
    return sink.out.str();
}

class GpsLog : public testing::TestWithParam<const char*> {};

TEST_P(GpsLog, GivesTheExpectedRecordsNoticesAndClock)
{
    std::string log = std::string(ZV_SENSOR_FIXTURES) + "/nmea/" + GetParam() + ".nmea";
    testing::internal::CaptureStdout();
    std::string out = Replay(sensortest::ReadText(log));
    testing::internal::GetCapturedStdout();
    sensortest::CheckExpected(log, out);
}

INSTANTIATE_TEST_SUITE_P(Logs, GpsLog,
    testing::Values("fix", "fix_2d_nofix", "silence", "twelve_hours", "garbage", "split_reads", "event_holds_clock",
        "rollover", "clock_refused", "cut_sentence", "other_talkers"));

// The clock rule on its own: the time zone, dates that are no dates, leap
// days and seconds, a receiver whose week number rolled over, and dates past
// what a rollover explains.
TEST(GpsClockTime, TimeZoneDatesAndRollover)
{
    Utc();
    const time_t floor = Day("2020-06-01");
    struct Case {
        int yy, month, day, hour, minute, second, zone;
        bool ok;
        const char* expected;  // UTC text of the time set
    };
    const Case cases[] = {
        {13, 12, 31, 23, 30, 0, 9, true, "2033-08-17 08:30:00"},  // before the floor: one era later
        {26, 12, 31, 23, 30, 0, 9, true, "2027-01-01 08:30:00"},
        {26, 3, 1, 0, 15, 0, -5, true, "2026-02-28 19:15:00"},
        {26, 0, 1, 0, 0, 0, 0, false, ""},    // month 0: the digits were not digits
        {26, 13, 1, 0, 0, 0, 0, false, ""},
        {26, 2, 30, 0, 0, 0, 0, false, ""},
        {26, 2, 3, 24, 0, 0, 0, false, ""},
        {1, 5, 20, 12, 0, 0, 0, true, "2021-01-03 12:00:00"},   // 2001 + 1024 weeks
        {20, 6, 1, 0, 0, 0, 0, true, "2020-06-01 00:00:00"},    // the floor itself
        {20, 5, 31, 23, 59, 59, 0, true, "2040-01-15 23:59:59"},  // a second before it
        {99, 8, 22, 10, 0, 0, 0, false, ""},   // "220899": far past what any rollover explains
        {40, 1, 16, 0, 0, 0, 0, false, ""},    // one era past the floor
        {40, 1, 15, 23, 59, 59, 0, true, "2040-01-15 23:59:59"},
        {25, 2, 29, 12, 0, 0, 0, false, ""},   // 2025 is a common year
        {24, 2, 29, 12, 0, 0, 0, true, "2024-02-29 12:00:00"},
        {26, 6, 30, 23, 59, 60, 0, true, "2026-07-01 00:00:00"},  // a leap second
        {26, 12, 31, 23, 59, 60, 1, true, "2027-01-01 01:00:00"},
        {26, 6, 30, 23, 58, 60, 0, false, ""},  // second 60 in another minute
        {26, 6, 29, 23, 59, 60, 0, false, ""},  // ... on another day
        {26, 5, 31, 23, 59, 60, 0, false, ""},  // ... at the end of another month
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yy << "-" << c.month << "-" << c.day << " " << c.hour << " zone " << c.zone);
        time_t when = 0;
        ASSERT_EQ(GpsClockTime(c.yy, c.month, c.day, c.hour, c.minute, c.second, c.zone, floor, &when), c.ok);
        if (!c.ok)
            continue;
        std::tm t{};
        gmtime_r(&when, &t);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
        EXPECT_STREQ(text, c.expected);
        EXPECT_GE(when - c.zone * 3600, floor);
    }
}

// With a floor before it, 23:30 on 31 December 2013 in
// zone 9 is 08:30 on 1 January 2014.
TEST(GpsClockTime, ZoneNineCrossesIntoTheNewYear)
{
    Utc();
    time_t when = 0;
    ASSERT_TRUE(GpsClockTime(13, 12, 31, 23, 30, 0, 9, Day("2013-01-01"), &when));
    std::tm t{};
    gmtime_r(&when, &t);
    EXPECT_EQ(t.tm_year + 1900, 2014);
    EXPECT_EQ(t.tm_mon, 0);
    EXPECT_EQ(t.tm_mday, 1);
    EXPECT_EQ(t.tm_hour, 8);
    EXPECT_EQ(t.tm_min, 30);
}

}  // namespace
