// CPU seconds per recorded second of the recording engine with the
// two-camera configuration (1080p20 + 480p30), next to bare GStreamer
// encoders fed the same frames in the same run. Frames come in real time
// from the test pattern, as a camera would deliver them.
#include "engine_hooks.h"
#include "frame_source.h"
#include "zvdvr.h"

#include <benchmark/benchmark.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <time.h>

namespace {

// Six seconds is both how long each run records or feeds frames and the divisor of its CPU figure.
constexpr int kSeconds = 6;
struct Camera {
    int width, height, fps, bitrate;
};
// The two cameras are 1080p at 20 fps and 12 Mbit/s, and 480p at 30 fps and 4 Mbit/s. Both
// benchmarks use the same pair.
const Camera kCameras[2] = {{1920, 1080, 20, 12000000}, {720, 480, 30, 4000000}};

// The process CPU clock adds up all threads, so the engine's and GStreamer's worker threads are
// counted too.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Each benchmark leaves its last figure here so that main can compare the two after the run.
double g_engine = 0, g_bare = 0;

std::string g_card;

// Names files 001.tmp, 002.tmp and so on; the third call writes "/mnt/mmc/NORMAL/003.tmp". The
// counter is atomic, so concurrent calls get distinct numbers.
int MakeName(void*, int, char* path)
{
    static std::atomic<int> n{0};
    std::snprintf(path, ZVDVR_FILENAME_MAX, "/mnt/mmc/NORMAL/%03d.tmp", ++n);
    return 1;
}

int Done(void*, const char*) { return 1; }

void BM_Engine(benchmark::State& state)
{
    for (auto _ : state) {
        // Zero-initialised, so only the two callbacks set below are non-null.
        ZVDVR_CALLBACK cb{};
        cb.makeInfName = MakeName;
        cb.infDone = Done;
        ZVDVR_HANDLE h = ZVDVR_Create(&cb);
        ZVDVR_REC_PARAM rec{};
        rec.startWrite = 1;
        rec.infRecMs = 60000;
        rec.evtPreMs = 10000;
        rec.evtRecMs = 30000;
        rec.evtMaxMs = 60000;
        ZVDVR_MEDIA_PARAM media{};
        media.channels = 2;
        for (int c = 0; c < 2; ++c) {
            media.channel[c].width = kCameras[c].width;
            media.channel[c].height = kCameras[c].height;
            media.channel[c].fps = kCameras[c].fps;
            media.channel[c].bitrate = kCameras[c].bitrate;
            media.channel[c].qp = 10;
            media.channel[c].intra = 1000;
        }
        // Every channel gets a test-pattern source in place of a camera.
        zvdvr::SetFrameSourceFactory(h, [](int) { return zvdvr::MakeTestPatternSource(zvdvr::TestPatternOptions{}); });
        ZVDVR_SetParam(h, &rec, &media);
        // CPU is counted from ZVDVR_Record until after ZVDVR_Stop with ZVDVR_STOP_WAIT_ALL, so the
        // stop's wait is included. For example, 3 CPU s over 6 s is 0.5 CPU s per recorded s.
        double cpu = CpuSeconds();
        ZVDVR_Record(h);
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        ZVDVR_Stop(h, ZVDVR_STOP_WAIT_ALL);
        g_engine = (CpuSeconds() - cpu) / kSeconds;
        ZVDVR_Destroy(h);
    }
    state.counters["cpu_s_per_s"] = g_engine;
}

void BM_BareGStreamer(benchmark::State& state)
{
    gst_init(nullptr, nullptr);
    for (auto _ : state) {
        double cpu = CpuSeconds();
        std::thread feeders[2];
        for (int c = 0; c < 2; ++c) {
            // One thread and one pipeline per camera, so the two encoders run side by side as in
            // the engine.
            feeders[c] = std::thread([c] {
                const Camera& cam = kCameras[c];
                char desc[512];
                // key-int-max equal to fps gives a keyframe each second. x264enc takes its bitrate
                // in kbit/s (12000000 becomes 12000), and fakesink sync=false leaves the pace to
                // the source.
                std::snprintf(desc, sizeof desc,
                    "appsrc name=src format=time caps=video/x-raw,format=I420,width=%d,height=%d,framerate=%d/1 ! "
                    "x264enc speed-preset=ultrafast tune=zerolatency key-int-max=%d bitrate=%d ! "
                    "h264parse config-interval=-1 ! video/x-h264,stream-format=byte-stream,alignment=au ! fakesink sync=false",
                    cam.width, cam.height, cam.fps, cam.fps, cam.bitrate / 1000);
                GstElement* pipeline = gst_parse_launch(desc, nullptr);
                GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
                gst_element_set_state(pipeline, GST_STATE_PLAYING);
                auto source = zvdvr::MakeTestPatternSource(zvdvr::TestPatternOptions{});
                source->open("", cam.width, cam.height, cam.fps);
                // I420 holds 1.5 bytes per pixel: 1920 × 1080 gives 3,110,400 bytes.
                std::size_t size = std::size_t(cam.width) * cam.height * 3 / 2;
                // That is 120 frames at 1080p20 and 180 at 480p30. The loop stops early if a read
                // does not return 1 within 1000.
                for (int i = 0; i < kSeconds * cam.fps; ++i) {
                    zvdvr::Frame f;
                    if (source->read(&f, 1000) != 1)
                        break;
                    GstBuffer* b = gst_buffer_new_allocate(nullptr, size, nullptr);
                    gst_buffer_fill(b, 0, f.data, size);
                    // Frame i is stamped at i/fps seconds, so frame 40 at 20 fps is stamped at 2
                    // s.
                    GST_BUFFER_PTS(b) = GstClockTime(i) * GST_SECOND / cam.fps;
                    gst_app_src_push_buffer(GST_APP_SRC(src), b);
                }
                gst_app_src_end_of_stream(GST_APP_SRC(src));
                GstBus* bus = gst_element_get_bus(pipeline);
                // The thread waits up to 10 s for EOS, so the encoder finishes its queued frames
                // before the CPU clock is read.
                GstMessage* m = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_EOS);
                if (m)
                    gst_message_unref(m);
                gst_object_unref(bus);
                gst_element_set_state(pipeline, GST_STATE_NULL);
                gst_object_unref(src);
                gst_object_unref(pipeline);
            });
        }
        for (auto& t : feeders)
            t.join();
        g_bare = (CpuSeconds() - cpu) / kSeconds;
    }
    state.counters["cpu_s_per_s"] = g_bare;
}

// Each benchmark runs one iteration of the six-second recording, timed in seconds of wall time.
BENCHMARK(BM_BareGStreamer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Engine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // mkdtemp replaces the XXXXXX, making a fresh folder that serves as the board root for the
    // whole run.
    char folder[] = "/tmp/zvengine_bench.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    g_card = folder;
    // The card's NORMAL folder is made under the root before any run, since MakeName's paths point
    // into it.
    std::filesystem::create_directories(g_card + "/mnt/mmc/NORMAL");
    setenv("ZV_BOARD_ROOT", folder, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The overhead is printed only when both figures exist. For example, engine 1.15 against bare
    // 1.00 gives 15.0 %.
    if (g_bare > 0 && g_engine > 0)
        std::printf("engine %.3f CPU s per recorded s, bare encoders %.3f: overhead %.1f %% (goal <= 15 %%)\n",
            g_engine, g_bare, (g_engine / g_bare - 1.0) * 100.0);
    // The temporary root is removed with everything the engine wrote into it.
    std::filesystem::remove_all(g_card);
    return 0;
}
