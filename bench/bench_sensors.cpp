// CPU of the sensor tasks per hour of device time, replayed: the G-sensor
// task's cycle (72,000 readings of a driving car through the driver's text
// line, the filters and the detector) and the GPS task's reader (3,600
// seconds of RMC and GSA sentences). Each iteration is one hour of the
// device; the CPU time per iteration is the figure. scripts in bench/
// (sensors_cpu.sh) measure the same tasks and the whole recorder on the
// simulated board, for comparison.
#include "app_blackbox.h"
#include "dvr_gsensor.h"
#include "dvr_message.h"
#include "gps_nmea.h"
#include "gsensor_drv.h"
#include "hvbbsetup.h"
#include "temp_board.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// A driving car: vibration and a bump every 0.7 s, as the simulator's.
int g_cycle = 0;
int DriveEnable(int) { return 1; }
int DriveRead(int* x, int* y, int* z, char* text)
{
    ++g_cycle;
    double t = g_cycle * 0.05;
    int bump = g_cycle % 14 < 2 ? 14 : 0;
    *x = static_cast<int>(3 * std::sin(69.1 * t));
    *y = static_cast<int>(3 * std::sin(69.1 * t + 1));
    *z = 64 + bump + static_cast<int>(3 * std::sin(69.1 * t + 2));
    unsigned rx = static_cast<unsigned>(*x * 4) & 0x3FF, ry = static_cast<unsigned>(*y * 4) & 0x3FF,
             rz = static_cast<unsigned>(*z * 4) & 0x3FF;
    return std::snprintf(text, GSENSOR_TEXT_SIZE, "x %+04d[%04x] y %+04d[%04x] z %+04d[%04x]", *x, rx, *y, ry, *z, rz);
}
GSensorDrv g_drive = {10, "Bench", "Driving car", 3, -1, DriveEnable, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, DriveRead};

void GSensorTaskHour(benchmark::State& state)
{
    zvtest::TempBoardRoot root;
    SetupInit();
    g_pBbAppInst->dvrMode = 1;
    g_MsgReadyFlag = 1;
    DVR_MSG_HANDLE queue = DVRMessageCreate(10, 128);
    cur_gsensor_drv = &g_drive;
    for (auto _ : state) {
        GSensorRun run;
        run.queue = queue;
        long now = 1000;
        // The task's start-up lines are not part of the figure's output.
        std::fflush(stdout);
        int saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        GSensorRunBegin(&run, now);
        std::fflush(stdout);
        dup2(saved, 1);
        close(null);
        close(saved);
        for (int cycle = 0; cycle < 72000; ++cycle, now += 50) {
            GSensorRunCycle(&run, now);
            unsigned char data[128];
            DvrMsg m{0, data, sizeof data};
            while (DVRMessageReceive(queue, &m, 0))
                m = DvrMsg{0, data, sizeof data};
        }
    }
    state.SetLabel("one iteration = one hour of readings");
    cur_gsensor_drv = nullptr;
    DVRMessageDestroy(queue);
    SetupExit();
    SetupRemoveShared();
}
BENCHMARK(GSensorTaskHour)->Unit(benchmark::kMillisecond);

class NullSink : public GpsSink {
public:
    long records = 0;
    void notice(int) override {}
    void record(const char*, int) override { ++records; }
    bool setClock(time_t) override { return true; }
};

std::string Sentence(const std::string& body)
{
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

void GpsTaskHour(benchmark::State& state)
{
    // One second of the receiver, as the simulator sends it.
    std::string second;
    NullSink sink;
    for (auto _ : state) {
        GpsReader reader(&sink, 0);
        reader.begin();
        GpsSituation situation;
        for (int s = 0; s < 3600; ++s) {
            char body[160];
            std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.00,A,3733.%04d,N,12658.6800,E,32.5,45.0,131226,,,A",
                s / 3600, s / 60 % 60, s % 60, s % 10000);
            second = Sentence(body) + Sentence("GPGSA,A,3,04,05,09,12,24,29,,,,,,,2.1,1.2,1.7");
            // The port hands it over in reads of up to 128 bytes.
            for (size_t at = 0; at < second.size(); at += 128)
                reader.received(second.data() + at, std::min<size_t>(128, second.size() - at), 1000L * s, situation);
        }
    }
    state.counters["records/hour"] = static_cast<double>(sink.records) / static_cast<double>(state.iterations());
    state.SetLabel("one iteration = one hour of sentences");
}
BENCHMARK(GpsTaskHour)->Unit(benchmark::kMillisecond);

}  // namespace
