// GPX, CSV and summary (output.h); the picture is in plot.cpp.
#include "output.h"

#include <cstdio>
#include <memory>

namespace zvexport {

namespace {

// Deleter for File, so each early return in the writers closes the stream.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Takes the stream back from File so that fclose's result can be checked. ferror catches any
// earlier failed fprintf, since the writers do not check those one by one; both checks must pass
// for true.
bool Finish(File file)
{
    FILE* f = file.release();
    bool good = !std::ferror(f);
    return std::fclose(f) == 0 && good;
}

// CSV field: quoted when it holds a comma, quote or line end.
std::string Csv(const std::string& text)
{
    // The text is returned unchanged when it has no comma, quote, CR or LF. Otherwise it is
    // wrapped in quotes with each quote doubled: a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Escapes <, >, & and the double quote for text placed inside the GPX.
std::string Xml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

bool WriteGpx(const std::string& path, const std::vector<Trip>& trips)
{
    File f(std::fopen(path.c_str(), "w"));
    if (!f)
        return false;
    std::fprintf(f.get(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"zvexport\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
        "     xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\"\n"
        "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n");
    int number = 0;
    for (const Trip& trip : trips) {
        // Trips are numbered from 1 in order, counting those whose segments are all skipped below.
        std::fprintf(f.get(), "  <trk>\n    <name>Trip %d, %s</name>\n", ++number, UtcText(trip.startMs).c_str());
        for (const Segment& s : trip.segments) {
            // A segment with no valid fix gets no trkseg at all, so the output has no empty
            // segments.
            bool any = false;
            for (const GpsFix& g : s.gps)
                any = any || g.valid;
            if (!any)
                continue;
            std::fprintf(f.get(), "    <trkseg>\n      <!-- %s -->\n", Xml(s.file).c_str());
            for (const GpsFix& g : s.gps) {
                if (!g.valid)
                    continue;
                // Dividing by 3.6 gives m/s: 36 km/h prints as 10.00.
                std::fprintf(f.get(),
                    "      <trkpt lat=\"%.7f\" lon=\"%.7f\"><time>%s</time><extensions><gpxtpx:TrackPointExtension>"
                    "<gpxtpx:speed>%.2f</gpxtpx:speed><gpxtpx:course>%.1f</gpxtpx:course>"
                    "</gpxtpx:TrackPointExtension></extensions></trkpt>\n",
                    g.latitude, g.longitude, UtcText(g.utcMs).c_str(), g.speedKmh / 3.6, g.course);
            }
            std::fprintf(f.get(), "    </trkseg>\n");
        }
        std::fprintf(f.get(), "  </trk>\n");
    }
    std::fprintf(f.get(), "</gpx>\n");
    return Finish(std::move(f));
}

bool WriteGSensorCsv(const std::string& path, const std::vector<Trip>& trips)
{
    File f(std::fopen(path.c_str(), "w"));
    if (!f)
        return false;
    // One row is written per G-sensor sample, trip by trip and segment by segment. Each g column
    // is the count divided by kCountsPerG, with three decimals.
    std::fprintf(f.get(), "time_utc,wall_ms,file,x,y,z,x_g,y_g,z_g\n");
    for (const Trip& trip : trips)
        for (const Segment& s : trip.segments)
            for (const GSample& g : s.gsensor)
                std::fprintf(f.get(), "%s,%lld,%s,%d,%d,%d,%.3f,%.3f,%.3f\n", UtcText(g.wallMs).c_str(),
                    static_cast<long long>(g.wallMs), Csv(g.file).c_str(), g.x, g.y, g.z, g.x / kCountsPerG,
                    g.y / kCountsPerG, g.z / kCountsPerG);
    return Finish(std::move(f));
}

bool WriteGpsCsv(const std::string& path, const std::vector<Trip>& trips)
{
    File f(std::fopen(path.c_str(), "w"));
    if (!f)
        return false;
    std::fprintf(f.get(), "time_utc,wall_ms,file,gps_time_utc,valid,latitude,longitude,speed_kmh,course,sentence\n");
    for (const Trip& trip : trips)
        for (const Segment& s : trip.segments)
            for (const GpsFix& g : s.gps)
                std::fprintf(f.get(), "%s,%lld,%s,%s,%d,%.7f,%.7f,%.2f,%.1f,%s\n", UtcText(g.wallMs).c_str(),
                    static_cast<long long>(g.wallMs), Csv(g.file).c_str(), g.utcMs ? UtcText(g.utcMs).c_str() : "",
                    g.valid ? 1 : 0, g.latitude, g.longitude, g.speedKmh, g.course, Csv(g.raw).c_str());
    return Finish(std::move(f));
}

std::string SummaryText(const Summary& s, int trips, const std::vector<std::string>& fileNotes)
{
    // Each add formats into this 256-byte buffer, so snprintf cuts any longer line short.
    char line[256];
    std::string text;
    auto add = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        text += line;
    };
    if (trips == 0) {
        text += "No G-sensor or GPS records found.\n";
    } else {
        add("From:       %s\n", UtcText(s.startMs).c_str());
        add("To:         %s\n", UtcText(s.endMs).c_str());
        // Rounded to whole seconds: 3725.6 s gives 3726, shown as 1:02:06.
        int seconds = static_cast<int>(s.durationS + 0.5);
        add("Duration:   %d:%02d:%02d recorded in %d trip%s\n", seconds / 3600, seconds / 60 % 60, seconds % 60, trips,
            trips == 1 ? "" : "s");
        add("Distance:   %.2f km\n", s.distanceM / 1000.0);
        // A zero topSpeedMs is taken as no fix having been seen.
        if (s.topSpeedMs)
            add("Top speed:  %.1f km/h at %s\n", s.topSpeedKmh, UtcText(s.topSpeedMs).c_str());
        else
            add("Top speed:  no GPS fix\n");
        add("Records:    %d G-sensor, %d GPS\n", s.gsensorRecords, s.gpsRecords);
        add("Impacts:    %d\n", static_cast<int>(s.impacts.size()));
        for (const auto& i : s.impacts)
            add("  %s  peak %.2f g along %c  (%s)\n", UtcText(i.wallMs).c_str(), i.peakG, i.axis, i.file.c_str());
    }
    // Notes are appended even when no trips were found.
    for (const std::string& note : fileNotes)
        text += "Note: " + note + "\n";
    return text;
}

}  // namespace zvexport
