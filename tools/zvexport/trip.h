// The records of several recordings joined into trips, and what a driver
// reads off them: distance, top speed, the impacts.
//
// Thread contract: plain functions over their arguments.
#pragma once

#include "recording_data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zvexport {

// One recording's part of a trip: its records not already carried by an
// earlier file (an event file repeats the continuous file's records).
struct Segment {
    std::string file;
    std::vector<GSample> gsensor;
    std::vector<GpsFix> gps;
};

struct Trip {
    std::vector<Segment> segments;   // in time order
    std::int64_t startMs = 0, endMs = 0;
};

struct Impact {
    std::int64_t wallMs = 0;   // first reading over the threshold
    double peakG = 0;          // largest change from the resting reading
    char axis = 'x';           // the axis that changed most
    std::string file;
};

struct Summary {
    double durationS = 0;      // recorded time, summed over trips
    double distanceM = 0;
    double topSpeedKmh = 0;
    std::int64_t topSpeedMs = 0;
    std::int64_t startMs = 0, endMs = 0;
    int gsensorRecords = 0, gpsRecords = 0;
    std::vector<Impact> impacts;
};

struct JoinOptions {
    double tripGapS = 120;     // a longer pause between files starts a new trip
    double impactG = 1.0;      // change from the resting reading that is an impact
};

// Orders the recordings by their first record and joins them into trips,
// dropping records an earlier file already carried.
std::vector<Trip> JoinTrips(const std::vector<RecordingData>& recordings, const JoinOptions& options);
// Impacts of a run of readings in time order. The resting reading is the
// mean of the second before; readings within 2 s of the last one over the
// threshold belong to the same impact.
std::vector<Impact> FindImpacts(const std::vector<GSample>& readings, double thresholdG);
Summary Summarise(const std::vector<Trip>& trips, const JoinOptions& options);
// Metres between two positions on the earth (haversine).
double DistanceM(double lat1, double lon1, double lat2, double lon2);
// "2026-12-13T08:15:00.250Z"
std::string UtcText(std::int64_t ms);

}  // namespace zvexport
