// zvexport's parts on synthetic records: the two record parsers, impacts,
// trips joined from overlapping files, distances. The whole program runs on
// real recordings in tests/e2e (run_sensor_scenario.sh).
#include "recording_data.h"
#include "trip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using namespace zvexport;

std::string Rmc(const std::string& body)
{
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

TEST(ExportParse, RmcSentences)
{
    struct Case {
        std::string text;
        bool parses;
        bool valid;
        double lat, lon, kmh;
    };
    const Case cases[] = {
        {Rmc("GPRMC,235959.50,A,3733.9900,N,12658.6800,E,32.5,45.0,311226,,,A"), true, true, 37.566500, 126.978000, 60.19},
        {Rmc("GPRMC,000001.00,A,3351.8000,S,15112.6000,W,0.0,0.0,010127,,,A"), true, true, -33.863333, -151.21, 0},
        {Rmc("GPRMC,081500.00,V,,,,,,,131226,,,N"), true, false, 0, 0, 0},
        {Rmc("GPRMC,081500.00,A,3733.9900,N,12658.6800,E,32.5,45.0,131226,,,A").replace(8, 1, "9"), false, false, 0, 0, 0},
        {Rmc("GPRMC,081500.00,A,3799.9900,N,12658.6800,E,32.5,45.0,131226,,,A"), false, false, 0, 0, 0},
        {Rmc("GPRMC,081500.00,A,3733.9900,N,12658.6800,E,32.5,45.0,131399,,,A"), false, false, 0, 0, 0},
        {Rmc("GPGSA,A,3,04,05,,2.1,1.2,1.7"), false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GpsFix fix;
        ASSERT_EQ(ParseRmc(c.text, &fix), c.parses);
        if (!c.parses)
            continue;
        EXPECT_EQ(fix.valid, c.valid);
        if (c.valid) {
            EXPECT_NEAR(fix.latitude, c.lat, 1e-6);
            EXPECT_NEAR(fix.longitude, c.lon, 1e-6);
            EXPECT_NEAR(fix.speedKmh, c.kmh, 0.01);
        }
    }
    GpsFix fix;
    ASSERT_TRUE(ParseRmc(cases[0].text, &fix));
    EXPECT_EQ(UtcText(fix.utcMs), "2026-12-31T23:59:59.500Z");  // a year's last half second
}

TEST(ExportParse, GSensorLines)
{
    GSample s;
    ASSERT_TRUE(ParseGSensor("x +127[01fc] y -128[0200] z +064[0100]", &s));
    EXPECT_EQ(s.x, 127);
    EXPECT_EQ(s.y, -128);
    EXPECT_EQ(s.z, 64);
    EXPECT_FALSE(ParseGSensor("x +127[01fc] y -128[0200]", &s));
    EXPECT_FALSE(ParseGSensor("x +127[01fc] y -128[0200] z +064[0100] trailing", &s));
    EXPECT_FALSE(ParseGSensor("x +300[01fc] y -128[0200] z +064[0100]", &s));
}

// Readings every 50 ms: the camera upright (gravity on z), a little road
// noise, shocks where asked.
std::vector<GSample> Drive(std::int64_t startMs, int count, const std::vector<std::pair<int, int>>& shocks)
{
    std::vector<GSample> readings;
    for (int i = 0; i < count; ++i) {
        GSample s;
        s.wallMs = startMs + i * 50;
        s.x = (i * 7) % 5 - 2;
        s.y = (i * 3) % 5 - 2;
        s.z = 64 + (i % 9 == 0 ? 19 : 0);  // 0.3 g bumps
        for (auto [at, counts] : shocks)
            if (i >= at && i < at + 3)
                s.x = counts;
        s.raw = std::to_string(i);
        s.file = "f";
        readings.push_back(s);
    }
    return readings;
}

TEST(ExportImpacts, ShocksOverTheThresholdAreImpactsAndBumpsAreNot)
{
    const std::int64_t start = 1797150000123;  // an hour of 2026-12
    // One shock at reading 200, a second one 1 s later (the same impact),
    // and a third 10 s after the first.
    auto readings = Drive(start, 600, {{200, 127}, {220, -90}, {400, 100}});
    auto impacts = FindImpacts(readings, 1.0);
    ASSERT_EQ(impacts.size(), 2u);
    EXPECT_EQ(impacts[0].wallMs, start + 200 * 50);
    EXPECT_NEAR(impacts[0].peakG, 127 / 64.0, 0.05);
    EXPECT_EQ(impacts[0].axis, 'x');
    EXPECT_EQ(impacts[1].wallMs, start + 400 * 50);
    EXPECT_NEAR(impacts[1].peakG, 100 / 64.0, 0.05);
    EXPECT_TRUE(FindImpacts(Drive(start, 600, {}), 1.0).empty());
    // A lower threshold finds the bumps.
    EXPECT_FALSE(FindImpacts(Drive(start, 600, {}), 0.2).empty());
}

TEST(ExportTrips, OverlappingFilesAreJoinedOnceAndAPauseStartsANewTrip)
{
    const std::int64_t start = 1797150000000;
    RecordingData continuous, event, later;
    continuous.name = "20261213_081500_I2.avi";
    continuous.gsensor = Drive(start, 1200, {{600, 127}});  // 60 s
    event.name = "20261213_081520_E2.avi";                   // 20 s .. 50 s, the same records
    event.gsensor.assign(continuous.gsensor.begin() + 400, continuous.gsensor.begin() + 1000);
    later.name = "20261213_093000_I2.avi";
    later.gsensor = Drive(start + 3600000, 100, {});
    for (RecordingData* r : {&continuous, &event, &later}) {
        r->usable = true;
        for (GSample& s : r->gsensor)
            s.file = r->name;
    }
    // Given in any order.
    auto trips = JoinTrips({later, event, continuous}, JoinOptions {});
    ASSERT_EQ(trips.size(), 2u);
    ASSERT_EQ(trips[0].segments.size(), 1u);  // the event file added nothing new
    EXPECT_EQ(trips[0].segments[0].file, continuous.name);
    EXPECT_EQ(trips[0].segments[0].gsensor.size(), 1200u);
    EXPECT_EQ(trips[1].segments[0].file, later.name);
    Summary s = Summarise(trips, JoinOptions {});
    EXPECT_EQ(s.gsensorRecords, 1300);
    ASSERT_EQ(s.impacts.size(), 1u);  // not twice for the event file
    EXPECT_EQ(s.impacts[0].wallMs, start + 600 * 50);
    EXPECT_NEAR(s.durationS, 59.95 + 4.95, 1e-6);
}

TEST(ExportTrips, Distances)
{
    EXPECT_NEAR(DistanceM(37.0, 127.0, 38.0, 127.0), 111195, 50);
    EXPECT_NEAR(DistanceM(0, 179.9999, 0, -179.9999), 22.24, 0.05);  // across the date line
}

}  // namespace
