// What a recording carries beside its pictures, read back for export: the
// G-sensor readings and GPS sentences of its data track, parsed.
//
// Thread contract: plain functions over their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvexport {

// One accelerometer reading: counts of the recorder's driver (64 per g,
// -128..127, so the sensor's range ends near 2 g).
struct GSample {
    std::int64_t wallMs = 0;   // the recorder's clock when it was read (UTC ms)
    int x = 0, y = 0, z = 0;
    std::string file;
    std::string raw;
};
constexpr double kCountsPerG = 64.0;

// One RMC sentence.
struct GpsFix {
    std::int64_t wallMs = 0;   // the recorder's clock when it arrived
    std::int64_t utcMs = 0;    // the satellites' time and date (0: none)
    bool valid = false;        // status 'A'
    double latitude = 0, longitude = 0;  // degrees, north and east positive
    double speedKmh = 0;
    double course = 0;         // degrees from north
    std::string file;
    std::string raw;
};

struct RecordingData {
    std::string path;          // as given
    std::string name;          // base name
    std::vector<GSample> gsensor;
    std::vector<GpsFix> gps;
    int otherRecords = 0;      // records of neither kind (kept out of the export)
    int badRecords = 0;        // G-sensor or GPS records that do not parse
    double lengthS = 0;
    std::string problem;       // why nothing (or not everything) was read; "" when fine
    bool usable = false;       // some records were read
};

// Reads a recording's data track (the front camera's track).
RecordingData ReadRecording(const std::string& path);

// Parsers of the two record kinds, for tests.
bool ParseGSensor(const std::string& text, GSample* sample);
// "$GPRMC,...*hh": false on a wrong checksum, missing fields or a bad date.
bool ParseRmc(const std::string& text, GpsFix* fix);

}  // namespace zvexport
