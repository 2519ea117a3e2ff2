// The picture of a drive (output.h): forces on top, speed below, on one
// time axis; impacts as red lines across both. Drawn with cairo.
#include "output.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace zvexport {

namespace {

// Canvas size in pixels. kLeft and kRight are the margins beside the plot area; the left one holds
// the value labels.
constexpr int kWidth = 1400, kHeight = 760;
constexpr double kLeft = 80, kRight = 30;
struct Panel {
    double top, bottom;       // pixels
    double low, high;         // values
    // Linear map from value to pixel row, with high values at the top. In the forces panel (rows
    // 50..470, values -2..2), 0 g maps to 470 - 2 / 4 × 420 = 260.
    double y(double v) const { return bottom - (v - low) / (high - low) * (bottom - top); }
};

std::string ClockText(std::int64_t ms)
{
    // Whole seconds only; the milliseconds are dropped.
    time_t seconds = static_cast<time_t>(ms / 1000);
    std::tm t {};
    gmtime_r(&seconds, &t);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

void Text(cairo_t* cr, double x, double y, const std::string& text, double size = 13)
{
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

void Frame(cairo_t* cr, const Panel& p, const char* title, double step, const char* unit)
{
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_set_line_width(cr, 1);
    // The grid starts at the first multiple of step not below low. The 1e-9 slack lets the line at
    // high be drawn even if repeated adding lands a hair above it.
    for (double v = std::ceil(p.low / step) * step; v <= p.high + 1e-9; v += step) {
        cairo_move_to(cr, kLeft, p.y(v));
        cairo_line_to(cr, kWidth - kRight, p.y(v));
    }
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    for (double v = std::ceil(p.low / step) * step; v <= p.high + 1e-9; v += step) {
        char label[32];
        // Values within 1e-9 of zero print as 0 instead of a tiny or negative figure.
        std::snprintf(label, sizeof label, "%g %s", std::fabs(v) < 1e-9 ? 0.0 : v, unit);
        Text(cr, 8, p.y(v) + 4, label, 11);
    }
    cairo_rectangle(cr, kLeft, p.top, kWidth - kLeft - kRight, p.bottom - p.top);
    cairo_stroke(cr);
    Text(cr, kLeft, p.top - 8, title, 14);
}

}  // namespace

bool WritePlot(const std::string& path, const std::vector<Trip>& trips, const Summary& summary)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    // end is kept at least 1 s past start, so the x mapping never divides by zero when the summary
    // spans no time.
    std::int64_t start = summary.startMs, end = std::max(summary.endMs, summary.startMs + 1000);
    double maxSpeed = 20;
    for (const Trip& t : trips)
        for (const Segment& s : t.segments)
            for (const GpsFix& f : s.gps)
                if (f.valid)
                    maxSpeed = std::max(maxSpeed, f.speedKmh);
    // Rounded up to a multiple of 20, and at least 20: a top speed of 87 km/h gives a 0..100 axis.
    maxSpeed = std::ceil(maxSpeed / 20.0) * 20.0;
    const Panel forces {50, 470, -2.0, 2.0};
    const Panel speed {520, 700, 0, maxSpeed};
    // Maps a time to a column: start goes to 80, end to 1370, and times between share the
    // 1290-pixel width in proportion.
    auto x = [&](std::int64_t ms) {
        return kLeft + static_cast<double>(ms - start) / static_cast<double>(end - start) * (kWidth - kLeft - kRight);
    };

    Frame(cr, forces, "Forces (g): x red, y green, z blue; impacts marked", 0.5, "g");
    // The grid falls every 40 km/h when the axis goes above 100, otherwise every 20.
    Frame(cr, speed, "Speed (km/h, GPS)", maxSpeed > 100 ? 40 : 20, "");

    // Time ticks under both panels.
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    // Seven labels sit at sixths of the span, each shifted 26 pixels left so it falls roughly
    // centred on its time.
    for (int i = 0; i <= 6; ++i) {
        std::int64_t ms = start + (end - start) * i / 6;
        Text(cr, x(ms) - 26, speed.bottom + 18, ClockText(ms), 11);
    }
    Text(cr, kWidth - kRight - 60, speed.bottom + 40, "time (UTC)", 11);

    // One line per axis; a pause of over 2 s (between trips, a lost file)
    // breaks it.
    const double colours[3][3] = {{0.85, 0.1, 0.1}, {0.1, 0.6, 0.1}, {0.1, 0.2, 0.85}};
    cairo_set_line_width(cr, 1.2);
    for (int axis = 0; axis < 3; ++axis) {
        cairo_set_source_rgb(cr, colours[axis][0], colours[axis][1], colours[axis][2]);
        for (const Trip& t : trips) {
            // Reset for each trip, so one trip's line never joins the previous trip's line.
            std::int64_t last = INT64_MIN;
            for (const Segment& s : t.segments) {
                for (const GSample& g : s.gsensor) {
                    int counts = axis == 0 ? g.x : axis == 1 ? g.y : g.z;
                    // Clamped to the panel's -2..2 g, so strong spikes stay inside the frame.
                    double v = std::clamp(counts / kCountsPerG, forces.low, forces.high);
                    // A gap of more than 2000 ms starts a new subpath instead of drawing a line
                    // across it.
                    if (last == INT64_MIN || g.wallMs - last > 2000)
                        cairo_move_to(cr, x(g.wallMs), forces.y(v));
                    else
                        cairo_line_to(cr, x(g.wallMs), forces.y(v));
                    last = g.wallMs;
                }
            }
            cairo_stroke(cr);
        }
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.8);
    for (const Trip& t : trips) {
        std::int64_t last = INT64_MIN;
        for (const Segment& s : t.segments) {
            for (const GpsFix& f : s.gps) {
                if (!f.valid)
                    continue;
                // Speed uses a 5000 ms gap. Invalid fixes are skipped without breaking the line,
                // since last keeps the time of the previous valid fix.
                if (last == INT64_MIN || f.wallMs - last > 5000)
                    cairo_move_to(cr, x(f.wallMs), speed.y(f.speedKmh));
                else
                    cairo_line_to(cr, x(f.wallMs), speed.y(f.speedKmh));
                last = f.wallMs;
            }
        }
        cairo_stroke(cr);
    }
    // Impacts across both panels, with their peak.
    for (const Impact& i : summary.impacts) {
        double at = x(i.wallMs);
        cairo_set_source_rgba(cr, 0.8, 0, 0, 0.8);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, at, forces.top);
        cairo_line_to(cr, at, speed.bottom);
        cairo_stroke(cr);
        char label[64];
        std::snprintf(label, sizeof label, "%s  %.2f g", ClockText(i.wallMs).c_str(), i.peakG);
        // The label is kept at least 130 pixels left of the plot's right edge, so it stays on the
        // canvas.
        Text(cr, std::min(at + 4, kWidth - kRight - 130), forces.top + 16, label, 12);
    }
    // The context is released first. The surface still holds the drawing; it is written and then
    // freed, whatever the write's result.
    cairo_destroy(cr);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS;
}

}  // namespace zvexport
