// Trips, impacts and the summary (trip.h).
#include "trip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>
#include <utility>

namespace zvexport {

namespace {

// Takes the front of each track as the recording's earliest record and returns the smaller of the
// two. A recording with neither G-sensor readings nor GPS fixes gets INT64_MAX, so it sorts after
// every other recording.
std::int64_t FirstMs(const RecordingData& r)
{
    std::int64_t first = INT64_MAX;
    if (!r.gsensor.empty())
        first = std::min(first, r.gsensor.front().wallMs);
    if (!r.gps.empty())
        first = std::min(first, r.gps.front().wallMs);
    return first;
}

}  // namespace

// Haversine formula on a sphere of mean earth radius in metres. One degree of latitude along the
// same meridian gives 6371008.8 × π/180 ≈ 111195 m. From 179.9999 to −179.9999 east, dLon is
// −359.9998°, and the squared sine of its half equals that of 0.0002°, so the result is about 22 m
// rather than half the world.
double DistanceM(double lat1, double lon1, double lat2, double lon2)
{
    const double radius = 6371008.8;
    auto rad = [](double d) { return d * M_PI / 180.0; };
    double dLat = rad(lat2 - lat1), dLon = rad(lon2 - lon1);
    double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(rad(lat1)) * std::cos(rad(lat2)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // For points almost opposite each other, rounding can push sqrt(a) a hair above 1; clamping
    // keeps asin defined.
    return 2 * radius * std::asin(std::min(1.0, std::sqrt(a)));
}

std::string UtcText(std::int64_t ms)
{
    // Floors rather than truncates, so a negative time falls in the second before it. For ms = −1
    // this gives −1 s and 999 ms, printed as 1969-12-31T23:59:59.999Z.
    time_t seconds = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm t {};
    gmtime_r(&seconds, &t);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
        t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms - static_cast<std::int64_t>(seconds) * 1000));
    return text;
}

std::vector<Trip> JoinTrips(const std::vector<RecordingData>& recordings, const JoinOptions& options)
{
    std::vector<const RecordingData*> order;
    for (const RecordingData& r : recordings)
        if (r.usable)
            order.push_back(&r);
    // The sort is stable, so recordings with the same first time, including all empty ones at
    // INT64_MAX, keep the order given.
    std::stable_sort(order.begin(), order.end(),
        [](const RecordingData* a, const RecordingData* b) { return FirstMs(*a) < FirstMs(*b); });
    std::vector<Trip> trips;
    // A record is the same record when its time and text are (an event
    // file's pre-buffer repeats what the continuous file holds).
    std::set<std::pair<std::int64_t, std::string>> seen;
    // The default 120 s becomes 120000 ms; fractions of a millisecond are dropped.
    const std::int64_t gapMs = static_cast<std::int64_t>(options.tripGapS * 1000);
    for (const RecordingData* r : order) {
        Segment segment;
        segment.file = r->name;
        // The first file in time order to carry a record keeps it, and a later file with the same
        // time and raw text adds nothing. In the test, the event file's 600 readings all repeat
        // the continuous file, so its segment is empty and is skipped below.
        for (const GSample& s : r->gsensor)
            if (seen.insert({s.wallMs, s.raw}).second)
                segment.gsensor.push_back(s);
        for (const GpsFix& f : r->gps)
            if (seen.insert({f.wallMs, f.raw}).second)
                segment.gps.push_back(f);
        auto byTime = [](const auto& a, const auto& b) { return a.wallMs < b.wallMs; };
        std::stable_sort(segment.gsensor.begin(), segment.gsensor.end(), byTime);
        std::stable_sort(segment.gps.begin(), segment.gps.end(), byTime);
        if (segment.gsensor.empty() && segment.gps.empty())
            continue;
        std::int64_t start = INT64_MAX, end = INT64_MIN;
        if (!segment.gsensor.empty()) {
            start = std::min(start, segment.gsensor.front().wallMs);
            end = std::max(end, segment.gsensor.back().wallMs);
        }
        if (!segment.gps.empty()) {
            start = std::min(start, segment.gps.front().wallMs);
            end = std::max(end, segment.gps.back().wallMs);
        }
        // A negative difference (an overlapping file) always joins the current trip. A trip ending
        // at 59.95 s followed by a file at 3600 s opens a new trip.
        if (trips.empty() || start - trips.back().endMs > gapMs) {
            trips.push_back(Trip {});
            trips.back().startMs = start;
        }
        // Uses max because a segment can end before a longer earlier segment of the same trip.
        trips.back().endMs = std::max(trips.back().endMs, end);
        trips.back().segments.push_back(std::move(segment));
    }
    return trips;
}

std::vector<Impact> FindImpacts(const std::vector<GSample>& readings, double thresholdG)
{
    std::vector<Impact> impacts;
    const std::int64_t kRestMs = 1000, kSameImpactMs = 2000;
    double sum[3] = {0, 0, 0};
    std::size_t restFrom = 0;
    std::int64_t lastOver = 0;
    bool over = false;  // a reading was over the threshold (lastOver is set)
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const GSample& s = readings[i];
        // Slides the rest window so that sum holds readings restFrom..i−1, all within 1000 ms of
        // the current one. The current reading is added only at the end of the loop.
        while (restFrom < i && s.wallMs - readings[restFrom].wallMs > kRestMs) {
            sum[0] -= readings[restFrom].x;
            sum[1] -= readings[restFrom].y;
            sum[2] -= readings[restFrom].z;
            ++restFrom;
        }
        std::size_t n = i - restFrom;
        // Needs at least five resting readings in the last second before checking; at 50 ms
        // spacing a full window holds 20.
        if (n >= 5) {
            // The resting reading leaves out what the impact itself moved.
            double change[3] = {s.x - sum[0] / n, s.y - sum[1] / n, s.z - sum[2] / n};
            // Example: a resting mean of about (0, 0, 64) and a reading x = 127 give a change of
            // about (127, 0, 0), which is 1.98 g. Gravity on z cancels because the mean carries
            // it.
            double g = std::sqrt(change[0] * change[0] + change[1] * change[1] + change[2] * change[2]) / kCountsPerG;
            if (g >= thresholdG) {
                int axis = 0;
                for (int a = 1; a < 3; ++a)
                    if (std::fabs(change[a]) > std::fabs(change[axis]))
                        axis = a;
                // A reading more than 2 s after the last one over the threshold starts a new
                // impact. Otherwise the current impact keeps its first time and takes the higher
                // peak and that reading's axis.
                if (impacts.empty() || s.wallMs - lastOver > kSameImpactMs) {
                    impacts.push_back(Impact {s.wallMs, g, static_cast<char>('x' + axis), s.file});
                } else if (g > impacts.back().peakG) {
                    impacts.back().peakG = g;
                    impacts.back().axis = static_cast<char>('x' + axis);
                }
                lastOver = s.wallMs;
                over = true;
                continue;  // not part of the resting reading
            }
        }
        // Each reading within 2 s of an impact empties the window, so the next reading has n = 0
        // and is not checked. Checks resume only after 2 s have passed and five resting readings
        // have gathered.
        if (over && s.wallMs - lastOver <= kSameImpactMs) {
            // The shaking right after an impact is not rest either.
            restFrom = i + 1;
            sum[0] = sum[1] = sum[2] = 0;
            continue;
        }
        sum[0] += s.x;
        sum[1] += s.y;
        sum[2] += s.z;
    }
    return impacts;
}

Summary Summarise(const std::vector<Trip>& trips, const JoinOptions& options)
{
    Summary summary;
    bool first = true;
    for (const Trip& trip : trips) {
        // Sums each trip's span, so pauses between trips are not counted; the test expects 59.95 s
        // + 4.95 s.
        summary.durationS += static_cast<double>(trip.endMs - trip.startMs) / 1000.0;
        if (first)
            summary.startMs = trip.startMs;
        summary.endMs = trip.endMs;
        first = false;
        std::vector<GSample> readings;
        std::vector<GpsFix> fixes;
        for (const Segment& s : trip.segments) {
            readings.insert(readings.end(), s.gsensor.begin(), s.gsensor.end());
            fixes.insert(fixes.end(), s.gps.begin(), s.gps.end());
        }
        auto byTime = [](const auto& a, const auto& b) { return a.wallMs < b.wallMs; };
        // Segments of one trip can interleave in time. Merging and re-sorting them gives
        // FindImpacts its readings in time order, so the rest window runs across file boundaries.
        std::stable_sort(readings.begin(), readings.end(), byTime);
        std::stable_sort(fixes.begin(), fixes.end(), byTime);
        summary.gsensorRecords += static_cast<int>(readings.size());
        summary.gpsRecords += static_cast<int>(fixes.size());
        // last is reset for each trip, so the pause between trips adds no distance. Invalid fixes
        // are skipped without breaking the chain between the valid ones around them.
        const GpsFix* last = nullptr;
        for (const GpsFix& f : fixes) {
            if (!f.valid)
                continue;
            if (last)
                summary.distanceM += DistanceM(last->latitude, last->longitude, f.latitude, f.longitude);
            last = &f;
            // The comparison is strictly greater, so among equal top speeds the earliest keeps its
            // time.
            if (f.speedKmh > summary.topSpeedKmh) {
                summary.topSpeedKmh = f.speedKmh;
                summary.topSpeedMs = f.wallMs;
            }
        }
        for (const Impact& i : FindImpacts(readings, options.impactG))
            summary.impacts.push_back(i);
    }
    return summary;
}

}  // namespace zvexport
