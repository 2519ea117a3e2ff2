/*
 * Builds the player tests' recordings once per test program in a new temporary directory and
 * removes that directory when the program exits. Make records the engine file with the engine's
 * test recorder. It derives the cut copy by truncating bytes, and the repaired copy by running the
 * recorder's repair on a file placed on a simulated board's card. It then spawns gst-launch-1.0
 * and ffmpeg for the ordinary files and writes the zero and text files itself. GetRecordings
 * creates the set on first call. RunProgram runs external tools and reports their exit status, and
 * EncodeAccessUnits pulls H.264 access units from an in-process GStreamer pipeline for push-mode
 * tests.
 */
#include "recordings.h"

#include "avi_repair.h"
#include "engine_fixture.h"
#include "zvdvr.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

// Handed to posix_spawnp so that each spawned tool inherits this process's environment, PATH
// included.
extern char** environ;

namespace playertest {
namespace {

namespace fs = std::filesystem;

// The engine's test recorder, driven outside of a test of its own.
class EngineRecorder : public enginetest::EngineTest {
public:
    // gtest's Test declares TestBody pure virtual, so an empty body is needed before the fixture
    // can be instantiated; only SetUp, TearDown and the recorder helpers are used.
    void TestBody() override {}
};

void MakeEngineRecording(const std::string& out)
{
    auto recorder = std::make_unique<EngineRecorder>();
    recorder->SetUp();
    // 3400 ms matches the 3.4 s length the header gives for the engine recording.
    recorder->m_rec.infRecMs = 3400;
    recorder->m_media.audioOn = 1;
    // The rear camera films a road, the front one the numbered pattern.
    recorder->UseSources([](int channel) {
        zvdvr::TestPatternOptions options;
        options.road = channel == 1;
        return options;
    });
    zvdvr::SetAudioSource(recorder->m_engine, "audiotestsrc is-live=true freq=440 volume=0.5");
    // The engine is stopped on both paths before TearDown. When recording or the 15000 ms wait
    // fails, `out` is not written, and tests using the engine file find nothing there.
    if (recorder->Record() && recorder->WaitDone(enginetest::INF, 1, 15000)) {
        ZVDVR_Stop(recorder->m_engine, 0);
        std::vector<std::string> done = recorder->Done(enginetest::INF);
        // Only the first finished file is copied out of the board to the host path.
        fs::copy_file(recorder->Host(done[0]), out, fs::copy_options::overwrite_existing);
    } else {
        ZVDVR_Stop(recorder->m_engine, 0);
    }
    recorder->TearDown();
}

// Reads the whole file and writes its first `share` of bytes, truncated toward zero: 1,000,000
// bytes at 0.6 gives 600,000 bytes. An unreadable source gives an empty output file.
void CutCopy(const std::string& from, const std::string& to, double share)
{
    std::ifstream in(from, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(to, std::ios::binary).write(data.data(), std::streamsize(double(data.size()) * share));
}

std::unique_ptr<Recordings> Make()
{
    auto r = std::make_unique<Recordings>();
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable array rather than
    // a string literal.
    char pattern[] = "/tmp/zvmp-recordings-XXXXXX";
    std::string dir = mkdtemp(pattern);
    r->engine = dir + "/engine.avi";
    r->cut = dir + "/cut.avi";
    r->repaired = dir + "/repaired.avi";
    r->single = dir + "/single.avi";
    r->mp4 = dir + "/other.mp4";
    r->shortAvi = dir + "/short.avi";
    r->aacMp4 = dir + "/phone.mp4";
    r->still = dir + "/still.jpg";
    r->zeros = dir + "/zeros.avi";
    r->text = dir + "/notes.avi";
    // A board for the recorder's repair of the cut file.
    zvtest::TempBoardRoot board;
    MakeEngineRecording(r->engine);
    CutCopy(r->engine, r->cut, 0.6);
    fs::create_directories(board.host("/mnt/mmc"));
    // A second truncated copy goes onto the card because the repair works on that file in place,
    // which leaves r->cut unrepaired.
    CutCopy(r->engine, board.host("/mnt/mmc/cut.tmp"), 0.6);
    ZVDVR_RepairFile("/mnt/mmc/cut.tmp");
    // Without overwrite_existing this would fail on an existing target, but the directory was just
    // created empty.
    fs::copy_file(board.host("/mnt/mmc/cut.tmp"), r->repaired);
    // The results of RunProgram are not checked here, so a missing tool leaves its file absent
    // rather than stopping Make.
    RunProgram({"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=60", "pattern=ball", "!",
        "video/x-raw,format=I420,width=168,height=94,framerate=25/1", "!", "x264enc", "key-int-max=20", "!", "avimux", "!",
        "filesink", "location=" + r->single});
    RunProgram({"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=50", "!",
        "video/x-raw,format=I420,width=160,height=120,framerate=25/1", "!", "x264enc", "!", "mp4mux", "!", "filesink",
        "location=" + r->mp4});
    RunProgram({"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=15", "!",
        "video/x-raw,format=I420,width=160,height=120,framerate=10/1", "!", "x264enc", "!", "avimux", "!", "filesink",
        "location=" + r->shortAvi});
    RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f",
        "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
        "-t", "2.2", r->aacMp4});
    RunProgram({"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=1", "pattern=smpte", "!",
        "video/x-raw,format=I420,width=200,height=120", "!", "jpegenc", "!", "filesink", "location=" + r->still});
    // 65536 zero bytes, matching the 64 KiB of the header.
    std::ofstream(r->zeros, std::ios::binary).write(std::string(65536, '\0').data(), 65536);
    std::ofstream(r->text) << "not a recording\n";
    return r;
}

// Owns the set; the parent of its engine path is the temporary directory that RemoveRecordings
// deletes.
std::unique_ptr<Recordings> g_recordings;

void RemoveRecordings()
{
    if (g_recordings) {
        std::error_code ignored;
        // The error_code overload keeps a failure during exit from throwing.
        fs::remove_all(fs::path(g_recordings->engine).parent_path(), ignored);
    }
}

}  // namespace

const Recordings& GetRecordings()
{
    // atexit is registered only on the call that builds the set, because later calls find
    // g_recordings set.
    if (!g_recordings) {
        g_recordings = Make();
        std::atexit(RemoveRecordings);
    }
    return *g_recordings;
}

// The argument pointers point into the caller's strings, which outlive the spawn; posix_spawnp
// searches PATH for argv[0]. A failed spawn and a child killed by a signal (WIFEXITED false) both
// give false.
bool RunProgram(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::vector<unsigned char>> EncodeAccessUnits(int width, int height, int fps, int frames)
{
    // gst_init runs only when nothing in the process has initialised GStreamer yet.
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // key-int-max equals fps, giving a key frame each second (every 25 frames at 25 fps).
    // alignment=au makes each buffer one access unit, and sync=false lets appsink hand buffers
    // over as fast as they are encoded.
    gchar* description = g_strdup_printf(
        "videotestsrc num-buffers=%d pattern=ball ! video/x-raw,format=I420,width=%d,height=%d,framerate=%d/1 ! "
        "x264enc key-int-max=%d ! video/x-h264,stream-format=byte-stream,alignment=au ! appsink name=out sync=false",
        frames, width, height, fps, fps);
    GstElement* pipeline = gst_parse_launch(description, nullptr);
    g_free(description);
    std::vector<std::vector<unsigned char>> units;
    // A pipeline description that does not parse gives an empty vector.
    if (!pipeline)
        return units;
    // gst_bin_get_by_name returns a new reference, which is dropped near the end.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // gst_app_sink_pull_sample returns null at end of stream, which ends the loop after `frames`
    // samples.
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            units.emplace_back(map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // The pipeline goes to NULL state before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return units;
}

}  // namespace playertest
