// Fuzz target: bytes from the GPS serial port. The input is cut into reads
// (each chunk's first byte gives its length; 0 means a wait that timed
// out); whatever arrives, the reader must not misbehave, every record it
// hands on is a whole RMC sentence that fits its line buffer, and every
// clock it sets is no earlier than the floor.
#include "gps_nmea.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr time_t kFloor = 1577836800;  // 2020-01-01

class CheckingSink : public GpsSink {
public:
    int zone = 0;
    void notice(int) override {}
    void record(const char* sentence, int length) override
    {
        if (length <= 0 || length >= GPS_LINE_BUFFER || std::strncmp(sentence, "$GPRMC", 6) != 0
            || std::memchr(sentence, '\r', static_cast<size_t>(length)) != nullptr)
            std::abort();
    }
    bool setClock(time_t time) override
    {
        if (time - zone * 3600 < kFloor)
            std::abort();
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setenv("TZ", "UTC0", 1);
    CheckingSink sink;
    GpsReader reader(&sink, kFloor);
    reader.begin();
    GpsSituation situation;
    long now = 1000;
    size_t at = 0;
    while (at < size) {
        size_t chunk = data[at++];
        now += 250 + static_cast<long>(chunk) * 40;
        if (chunk == 0) {
            reader.idle(now);
            continue;
        }
        if (chunk > size - at)
            chunk = size - at;
        situation.subStatus = chunk % 7 == 0 ? 9 : 3;
        reader.received(reinterpret_cast<const char*>(data + at), chunk, now, situation);
        at += chunk;
    }
    return 0;
}
