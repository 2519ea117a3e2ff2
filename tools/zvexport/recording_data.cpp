// Reading a recording's data track (recording_data.h). The container is
// read with libavformat and the records with the engine's own reader of
// the data track (data_sei.h).
extern "C" {
#include <libavformat/avformat.h>
}

#include "recording_data.h"

#include "data_sei.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zvexport {

namespace {

constexpr std::int64_t kEarliestMs = 946684800000LL;   // 2000-01-01
constexpr std::int64_t kLatestMs = 4102444800000LL;    // 2100-01-01

// Empty fields are kept, so positions stay fixed: "a,,b" gives a, an empty field and b, and an
// empty text gives one empty field.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// True only when the whole text parses to a finite number: "", "12x", "inf" and "nan" are all
// refused.
bool Number(const std::string& text, double* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end && *end == 0 && std::isfinite(*value);
}

// "ddmm.mmmm" / "dddmm.mmmm" to degrees.
bool Degrees(const std::string& text, const std::string& hemisphere, char negative, double* degrees)
{
    double value = 0;
    if (!Number(text, &value) || value < 0)
        return false;
    // The degrees are what lies above the last two whole digits: 3733.9900 gives 37 degrees and
    // 33.99 minutes, so 37.5665 degrees. Sixty minutes or more is refused.
    double whole = std::floor(value / 100.0);
    double minutes = value - whole * 100.0;
    if (minutes >= 60.0)
        return false;
    *degrees = whole + minutes / 60.0;
    // The hemisphere must be exactly one letter, and the given negative letter flips the sign.
    if (hemisphere.size() != 1)
        return false;
    if (hemisphere[0] == negative)
        *degrees = -*degrees;
    return true;
}

bool TwoDigits(const std::string& text, std::size_t at, int* value)
{
    // Bounds are checked first, so a short field fails instead of reading past its end.
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9')
        return false;
    *value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

// An AVI whose first RIFF list says it is longer than the file: the camera
// closed it whole, and part of it was lost since (copied in part, a card
// pulled, a power cut before the repair).
bool CutShort(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char head[12] = {};
    // A file shorter than 12 bytes fails this read. The size comes from seeking to the end.
    bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fclose(file);
    if (!read || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0)
        return false;
    // The little-endian RIFF size at bytes 4..7 counts everything after the first 8 bytes. A size
    // of 1000 therefore means 1008 bytes, so a 900-byte file counts as cut short.
    std::uint64_t riff = static_cast<std::uint64_t>(head[4]) | static_cast<std::uint64_t>(head[5]) << 8
        | static_cast<std::uint64_t>(head[6]) << 16 | static_cast<std::uint64_t>(head[7]) << 24;
    return size >= 0 && riff + 8 > static_cast<std::uint64_t>(size);
}

}  // namespace

bool ParseGSensor(const std::string& text, GSample* sample)
{
    // "x +012[0030] y -003[03f4] z +064[0100]"
    int x = 0, y = 0, z = 0;
    unsigned rx = 0, ry = 0, rz = 0;
    int used = 0;
    // %n gives how many characters the pattern used, so anything after the z field makes it differ
    // from the length and fails. The bracketed hex values are read but not kept.
    if (std::sscanf(text.c_str(), "x %d[%x] y %d[%x] z %d[%x]%n", &x, &rx, &y, &ry, &z, &rz, &used) != 6
        || static_cast<std::size_t>(used) != text.size())
        return false;
    // Each axis must fit a signed byte, -128..127.
    for (int v : {x, y, z})
        if (v < -128 || v > 127)
            return false;
    sample->x = x;
    sample->y = y;
    sample->z = z;
    sample->raw = text;
    return true;
}

bool ParseRmc(const std::string& text, GpsFix* fix)
{
    // $GPRMC,081500.00,A,3733.9900,N,12658.6800,E,32.5,45.0,131226,,,A*5C
    //   time, status, latitude, N/S, longitude, E/W, knots, course, date
    std::string body = text;
    // Trailing line ends are dropped first; otherwise the star would not sit exactly three
    // characters from the end.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.pop_back();
    std::size_t star = body.rfind('*');
    if (body.size() < 7 || body[0] != '$' || star == std::string::npos || star + 3 != body.size())
        return false;
    unsigned char sum = 0;
    // XOR of every byte between '$' and '*', compared below with the two hex digits after the
    // star.
    for (std::size_t i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(body[i]);
    unsigned given = 0;
    if (std::sscanf(body.c_str() + star + 1, "%2x", &given) != 1 || given != sum)
        return false;
    std::vector<std::string> f = Split(body.substr(1, star - 1), ',');
    // At least ten fields are needed, so the date in f[9] exists. f[0] must be five characters
    // ending in RMC, as in GPRMC.
    if (f.size() < 10 || f[0].size() != 5 || f[0].compare(2, 3, "RMC") != 0)
        return false;
    fix->raw = body;
    // Only status A marks a usable fix. Any other status still yields a parsed fix, with valid
    // false.
    fix->valid = f[2] == "A";
    int hh, mm, ss, day, month, year;
    // Time 081500.00 and date 131226 give 08:15:00 on day 13 of month 12 in year 26. ss may be 60,
    // and any unreadable part sets utcMs to 0.
    if (TwoDigits(f[1], 0, &hh) && TwoDigits(f[1], 2, &mm) && TwoDigits(f[1], 4, &ss) && TwoDigits(f[9], 0, &day)
        && TwoDigits(f[9], 2, &month) && TwoDigits(f[9], 4, &year) && f[9].size() == 6 && month >= 1 && month <= 12
        && day >= 1 && day <= 31 && hh < 24 && mm < 60 && ss < 61) {
        std::tm t {};
        t.tm_year = year + 100;  // 2000-2099
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hh;
        t.tm_min = mm;
        t.tm_sec = ss;
        double fraction = 0;
        std::size_t dot = f[1].find('.');
        if (dot != std::string::npos)
            Number("0" + f[1].substr(dot), &fraction);
        // timegm reads the broken-down fields as UTC.
        fix->utcMs = static_cast<std::int64_t>(timegm(&t)) * 1000 + static_cast<std::int64_t>(std::lround(fraction * 1000));
    } else {
        fix->utcMs = 0;
    }
    // A fix whose status is not A returns here, keeping the time it was given.
    if (!fix->valid)
        return true;
    double knots = 0, course = 0;
    if (!Degrees(f[3], f[4], 'S', &fix->latitude) || !Degrees(f[5], f[6], 'W', &fix->longitude)
        || std::fabs(fix->latitude) > 90 || std::fabs(fix->longitude) > 180)
        return false;
    // Knots times 1.852 give km/h, so 32.5 kn is 60.19 km/h. An unreadable speed or course leaves
    // that member as it was.
    if (Number(f[7], &knots))
        fix->speedKmh = knots * 1.852;
    if (Number(f[8], &course))
        fix->course = course;
    // A valid fix without a readable time is refused.
    return fix->utcMs != 0;
}

RecordingData ReadRecording(const std::string& path)
{
    RecordingData data;
    data.path = path;
    std::size_t slash = path.rfind('/');
    data.name = slash == std::string::npos ? path : path.substr(slash + 1);
    // This sets libav's log level for the whole process, not only for this file.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) {
        data.problem = "not a recording (the file cannot be read as a video file)";
        return data;
    }
    // Stream 0 must be H.264, and data records are read only from that stream.
    if (avformat_find_stream_info(ctx, nullptr) < 0 || ctx->nb_streams == 0
        || ctx->streams[0]->codecpar->codec_id != AV_CODEC_ID_H264) {
        data.problem = "not a recording of this camera (no camera track)";
        avformat_close_input(&ctx);
        return data;
    }
    // duration is in AV_TIME_BASE units; an unknown or zero duration gives 0 s.
    data.lengthS = ctx->duration > 0 ? static_cast<double>(ctx->duration) / AV_TIME_BASE : 0;
    AVPacket* packet = av_packet_alloc();
    int status = 0;
    while ((status = av_read_frame(ctx, packet)) >= 0) {
        // The front camera's track (the first) carries the data records.
        if (packet->stream_index == 0 && packet->size > 0) {
            for (const zvdvr::DataRecord& r :
                zvdvr::ExtractDataRecords(packet->data, static_cast<std::size_t>(packet->size))) {
                // A time outside 2000-2100 is no camera's clock: such a
                // record is damaged (and would overflow the time sums).
                if (r.wallMs < kEarliestMs || r.wallMs > kLatestMs) {
                    ++data.badRecords;
                    continue;
                }
                std::string text(r.bytes.begin(), r.bytes.end());
                // Trailing line ends and NUL bytes are dropped before the prefix tests and the
                // parsers.
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == 0))
                    text.pop_back();
                if (text.rfind("x ", 0) == 0) {
                    GSample s;
                    if (ParseGSensor(text, &s)) {
                        s.wallMs = r.wallMs;
                        s.file = data.name;
                        data.gsensor.push_back(s);
                    } else {
                        ++data.badRecords;
                    }
                } else if (text.size() > 6 && text[0] == '$' && text.compare(3, 3, "RMC") == 0) {
                    GpsFix fix;
                    if (ParseRmc(text, &fix)) {
                        fix.wallMs = r.wallMs;
                        fix.file = data.name;
                        data.gps.push_back(fix);
                    } else {
                        ++data.badRecords;
                    }
                } else {
                    ++data.otherRecords;
                }
            }
        }
        // Frees the packet's data on each pass so the one packet can be reused.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&ctx);
    data.usable = !data.gsensor.empty() || !data.gps.empty();
    // A read that stopped on anything but end of file, or a RIFF size larger than the file, counts
    // as cut.
    bool cut = status != AVERROR_EOF || CutShort(path);
    // The last four characters, lowercased, so .TMP and .tmp both match. A name of four characters
    // or fewer gets an empty extension.
    std::string ext = data.name.size() > 4 ? data.name.substr(data.name.size() - 4) : "";
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The first matching problem wins: an unfinished .tmp file first, then damage, then no data at
    // all.
    if (ext == ".tmp" && data.usable)
        data.problem = "not finished by the camera (a power cut?): exported what it holds";
    else if (cut && data.usable)
        data.problem = "damaged or cut short: exported up to the damage";
    else if (cut)
        data.problem = "damaged: no data records could be read";
    else if (!data.usable)
        data.problem = "no data track (no G-sensor or GPS records)";
    // The count of left-out records is reported only when no other problem was set.
    if (data.badRecords > 0 && data.problem.empty())
        data.problem = std::to_string(data.badRecords) + " damaged records left out";
    return data;
}

}  // namespace zvexport
