// The files zvexport writes: the route as GPX 1.1, the records as CSV, the
// summary as text, the forces and speed as a PNG picture.
//
// Thread contract: plain functions over their arguments.
#pragma once

#include "trip.h"

#include <string>
#include <vector>

namespace zvexport {

// One <trk> per trip, one <trkseg> per recording, a <trkpt> per valid RMC
// with its time, and speed (m/s) and course (degrees) in Garmin's
// TrackPointExtension, which common map programs read.
bool WriteGpx(const std::string& path, const std::vector<Trip>& trips);
// gsensor.csv: time_utc,wall_ms,file,x,y,z,x_g,y_g,z_g
bool WriteGSensorCsv(const std::string& path, const std::vector<Trip>& trips);
// gps.csv: time_utc,wall_ms,file,gps_time_utc,valid,latitude,longitude,speed_kmh,course,sentence
bool WriteGpsCsv(const std::string& path, const std::vector<Trip>& trips);
std::string SummaryText(const Summary& summary, int trips, const std::vector<std::string>& fileNotes);
// forces.png: the three axes in g over time with the impacts marked, and
// the speed below (cairo).
bool WritePlot(const std::string& path, const std::vector<Trip>& trips, const Summary& summary);

}  // namespace zvexport
