// Figures of the player: play command to the first picture in the video
// plane (goal 200 ms), frame request to image in shared memory (goal
// 30 ms), and YUV -> RGB565 throughput next to a plain table-driven
// converter (goal 2x) and libyuv's I420ToRGB565 (goal 1.5x); the ratios
// and what they measure are printed last.
#include "display_shared.h"
#include "recordings.h"
#include "temp_board.h"
#include "zvmp.h"
#include "zvmp_conv.h"
#include "zvbb_msg.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifdef ZV_HAVE_LIBYUV
#include <libyuv/convert_argb.h>
#endif

namespace {

std::atomic<int> g_frameDone{0};

void OnEvent(int id, void*, int)
{
    if (id == ZVMP_MSG_FRAME_DONE)
        ++g_frameDone;
}

std::uint64_t PicturesShown()
{
    SimDisplayShared* state = SimDisplayState();
    SimDisplayLock lock(state);
    std::uint64_t n = 0;
    for (const SimPlaneSlot& s : state->planes)
        if (s.used && s.ownerPid == getpid())
            n += s.pictures;
    return n;
}

struct Board {
    zvtest::TempBoardRoot root;
    std::string path = "/mnt/mmc/NORMAL/rec.avi";
    Board()
    {
        SimDisplayForget();
        std::filesystem::create_directories(root.host("/mnt/mmc/NORMAL"));
        std::filesystem::copy_file(playertest::GetRecordings().engine, root.host(path));
    }
    ~Board() { SimDisplayForget(); }
    static ZVMPDisplayParam Display()
    {
        ZVMPDisplayParam d{};
        d.window[0] = ZVMPWindow{0, 0, 480, 320, 1, 0, 1};
        d.window[1] = ZVMPWindow{240, 0, 240, 160, 1, 0, 2};
        return d;
    }
    bool Play(ZVMP_HANDLE mp, unsigned mask)
    {
        ZVMPDisplayParam d = Display();
        ZVMPMediaParam m{};
        std::snprintf(m.path, sizeof m.path, "%s", path.c_str());
        m.vtrack = mask;
        return ZVMP_SetDisplay(mp, &d) && ZVMP_SetMedia(mp, &m) && ZVMP_Play(mp);
    }
};

// The play command up to the first picture in the LCD's video plane, with
// both camera tracks of one of our recordings.
void PlayToFirstPicture(benchmark::State& state)
{
    playertest::GetRecordings();
    Board board;
    ZVMP_HANDLE mp = ZVMP_Create(OnEvent);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!board.Play(mp, 3)) {
            state.SkipWithError("play failed");
            break;
        }
        while (PicturesShown() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ZVMP_Stop(mp);
    }
    ZVMP_Destroy(mp);
    state.counters["goal_ms"] = 200;
}
BENCHMARK(PlayToFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The magnifier's request (RGB565, zoom 2, half the screen) up to the
// image in shared memory.
void FrameRequest(benchmark::State& state)
{
    playertest::GetRecordings();
    Board board;
    ZVMP_HANDLE mp = ZVMP_Create(OnEvent);
    if (!board.Play(mp, 3)) {
        state.SkipWithError("play failed");
        ZVMP_Destroy(mp);
        return;
    }
    while (PicturesShown() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ZVMP_Pause(mp);
    for (auto _ : state) {
        ZVMPFrameRequestParam r{480, 320, 300, 100, 240, 160, 0, 2.0f, ZVMP_FRAME_RGB565, 0};
        int before = g_frameDone.load();
        ZVMP_RequestFrameData(mp, &r);
        if (g_frameDone.load() != before + 1) {
            state.SkipWithError("no frame");
            break;
        }
    }
    ZVMP_Stop(mp);
    ZVMP_Destroy(mp);
    state.counters["goal_ms"] = 30;
}
BENCHMARK(FrameRequest)->Unit(benchmark::kMillisecond);

// A plain table-driven converter, as one would write it without care for
// speed: four chroma tables, a clamp table, one pixel at a time.
struct PlainTables {
    int rv[256], gu[256], gv[256], bu[256];
    std::uint8_t clamp[1024];
    PlainTables()
    {
        for (int c = 0; c < 256; ++c) {
            int i = c - 128;
            rv[c] = (i * 91881 + 32768) >> 16;
            bu[c] = (i * 116130 + 32768) >> 16;
            gv[c] = -46802 * i;
            gu[c] = 32768 - 22554 * i;
        }
        for (int s = 0; s < 1024; ++s)
            clamp[s] = std::uint8_t(s < 384 ? 0 : s > 639 ? 255 : s - 384);
    }
};

void PlainToRgb565(const PlainTables& t, std::uint16_t* out, int w, int h, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v)
{
    int stride = (w + 15) & ~15;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            int c = (row / 2) * (stride / 2) + col / 2;
            int luma = y[row * stride + col] + 384;
            int r = t.clamp[luma + t.rv[v[c]]];
            int g = t.clamp[luma + ((t.gu[u[c]] + t.gv[v[c]]) >> 16)];
            int b = t.clamp[luma + t.bu[u[c]]];
            out[row * w + col] = std::uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        }
}

struct Picture {
    int w, h;
    std::vector<std::uint8_t> yuv;
    std::vector<std::uint16_t> out;
    Picture(int width, int height) : w(width), h(height), yuv(std::size_t(w) * h * 3 / 2), out(std::size_t(w) * h)
    {
        for (std::size_t i = 0; i < yuv.size(); ++i)
            yuv[i] = std::uint8_t((i * 2654435761u) >> 24);
    }
    const std::uint8_t* y() const { return yuv.data(); }
    const std::uint8_t* u() const { return yuv.data() + w * h; }
    const std::uint8_t* v() const { return u() + w * h / 4; }
};

void Rgb565Ours(benchmark::State& state)
{
    Picture p(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        ConvIYUVtoRGB565(reinterpret_cast<std::uint8_t*>(p.out.data()), p.w, p.h, 0, p.y(), p.u(), p.v(), 0);
        benchmark::DoNotOptimize(p.out.data());
    }
    state.SetItemsProcessed(state.iterations() * p.w * p.h);
}
BENCHMARK(Rgb565Ours)->Args({240, 160})->Args({1920, 1088});

void Rgb565PlainTables(benchmark::State& state)
{
    static PlainTables tables;
    Picture p(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        PlainToRgb565(tables, p.out.data(), p.w, p.h, p.y(), p.u(), p.v());
        benchmark::DoNotOptimize(p.out.data());
    }
    state.SetItemsProcessed(state.iterations() * p.w * p.h);
}
BENCHMARK(Rgb565PlainTables)->Args({240, 160})->Args({1920, 1088});

#ifdef ZV_HAVE_LIBYUV
// libyuv's nearest converter (BT.601 limited range, so not the same
// colours: a figure of speed only).
void Rgb565Libyuv(benchmark::State& state)
{
    Picture p(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        libyuv::I420ToRGB565(p.y(), p.w, p.u(), p.w / 2, p.v(), p.w / 2,
            reinterpret_cast<std::uint8_t*>(p.out.data()), p.w * 2, p.w, p.h);
        benchmark::DoNotOptimize(p.out.data());
    }
    state.SetItemsProcessed(state.iterations() * p.w * p.h);
}
BENCHMARK(Rgb565Libyuv)->Args({240, 160})->Args({1920, 1088});
#endif

// Keeps each run's time so the converters' ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedCPUTime();  // the machine is shared
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // What the converter figures measure: one thread converting one whole
    // I420 picture to packed RGB565 per iteration, the same picture every
    // time (240 x 160: in and out stay in the caches, the arithmetic is
    // measured; 1920 x 1088: 7 MB a pass, memory counts too), CPU time.
    std::printf("YUV -> RGB565, one thread, one whole picture per iteration, CPU time%s:\n",
        __builtin_cpu_supports("avx2") ? " (this processor has AVX2: ours takes its 32-pixel path)" : "");
    for (const char* size : {"240/160", "1920/1088"}) {
        auto at = [&](const char* name) {
            auto it = reporter.times.find(std::string(name) + "/" + size);
            return it == reporter.times.end() ? 0.0 : it->second;
        };
        double ours = at("Rgb565Ours"), plain = at("Rgb565PlainTables"), yuv = at("Rgb565Libyuv");
        if (ours <= 0)
            continue;
        std::printf("  %s: plain tables / ours = %.2fx (goal >= 2)", size, plain / ours);
        if (yuv > 0)
            std::printf(", libyuv I420ToRGB565 / ours = %.2fx (goal >= 1.5; libyuv uses BT.601 limited range)",
                yuv / ours);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
