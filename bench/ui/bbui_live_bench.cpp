// The live view on a simulated board (boardsim with bbui as its start-up
// program, a card, the front camera alone, so a tap is not held for the
// double-tap time of two pictures):
// - tap to controls: from the tap sent with boardctl (the panel's raw
//   samples, the touch thread, the toolkit) to the first composed LCD frame
//   that shows the menu button's face, watched while boardctl still runs the
//   release; measured from controls hidden by their own timer;
// - idle CPU: bbui's and the recorder's CPU time over 10 s of the live view
//   with its controls hidden, as a share of one core.
#include "compositor.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string g_root;
pid_t g_simulator = 0;
// The menu button's centre (theme "DVRMenu") and a pixel of its face.
const int kMenuX = 62, kMenuY = 56;
const int kFaceX = kMenuX + 38, kFaceY = kMenuY - 16;

pid_t Spawn(const std::vector<std::string>& args)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int Run(const std::vector<std::string>& args)
{
    int status = 0;
    waitpid(Spawn(args), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> BoardctlArgs(const std::vector<std::string>& words)
{
    std::vector<std::string> args {ZV_BUILD_DIR "/sim/boardctl", "--root", g_root};
    args.insert(args.end(), words.begin(), words.end());
    return args;
}

int Boardctl(const std::vector<std::string>& words)
{
    return Run(BoardctlArgs(words));
}

// The pid of a program of this board ("/usr/bin/bbui"), or 0.
pid_t FindProgram(const std::string& path)
{
    const std::string marker = "ZV_BOARD_ROOT=" + g_root;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string first;
        std::getline(cmdline, first, '\0');
        if (first != path)
            continue;
        std::ifstream environ(entry.path() / "environ");
        std::string var;
        while (std::getline(environ, var, '\0'))
            if (var == marker)
                return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

// User and system CPU time of a process, in clock ticks.
long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

bool FaceShown(SimCompositor& compositor)
{
    SimFrame frame;
    if (!compositor.compose(0, SimLcdInputs(), &frame) || frame.width <= kFaceX || frame.height <= kFaceY)
        return false;
    std::uint32_t p = frame.pixels[static_cast<size_t>(kFaceY) * frame.width + kFaceX];
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r < 64 && g < 80 && b >= 48 && b > r + 32;
}

bool WaitFor(SimCompositor& compositor, bool shown, int seconds)
{
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (FaceShown(compositor) == shown)
            return true;
        // A short look interval: the wait adds at most 2 ms to the span.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool StartBoard()
{
    char pattern[] = "/tmp/zvlivebench.XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    g_root = pattern;
    setenv("ZV_BOARD_ROOT", g_root.c_str(), 1);
    if (Run({ZV_BUILD_DIR "/tests/e2e/zv_bbui_prep", "1"}) != 0)
        return false;
    g_simulator = Spawn({ZV_BUILD_DIR "/sim/boardsim", "--headless", "--root", g_root});
    auto end = Clock::now() + std::chrono::seconds(60);
    // The rear camera away before bbui looks for it: one picture.
    while (Clock::now() < end && Boardctl({"rear", "off"}) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (Clock::now() < end && !FindProgram("/usr/bin/zvdvr"))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return Clock::now() < end;
}

void StopBoard()
{
    if (g_simulator > 0) {
        kill(g_simulator, SIGTERM);
        waitpid(g_simulator, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
}

void BM_TapToControls(benchmark::State& state)
{
    SimCompositor compositor;
    double worst = 0;
    for (auto _ : state) {
        if (!WaitFor(compositor, false, 30)) {
            state.SkipWithError("the controls did not hide");
            break;
        }
        // boardctl runs the whole tap, release included, before it ends; the
        // LCD is watched meanwhile, so the span ends with the first frame that
        // shows the controls, not with the release.
        Clock::time_point start = Clock::now();
        const pid_t tap = Spawn(BoardctlArgs({"tap", "300", "250"}));
        const bool shown = WaitFor(compositor, true, 10);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        waitpid(tap, nullptr, 0);
        if (!shown) {
            state.SkipWithError("a tap brought no controls within 10 s");
            break;
        }
        std::printf("tap -> controls on the LCD %.1f ms\n", ms);
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_TapToControls)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_IdleCpu(benchmark::State& state)
{
    SimCompositor compositor;
    const pid_t ui = FindProgram("/usr/bin/bbui"), recorder = FindProgram("/usr/bin/zvdvr");
    const long hz = sysconf(_SC_CLK_TCK);
    for (auto _ : state) {
        if (!ui || !recorder || !WaitFor(compositor, false, 30)) {
            state.SkipWithError("no live view with its controls hidden");
            break;
        }
        long ui0 = CpuTicks(ui), rec0 = CpuTicks(recorder);
        Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        double uiShare = 100.0 * (CpuTicks(ui) - ui0) / hz / seconds;
        double recShare = 100.0 * (CpuTicks(recorder) - rec0) / hz / seconds;
        std::printf("idle live view over %.1f s: bbui %.2f %% of one core, zvdvr %.1f %%\n", seconds, uiShare,
            recShare);
        state.counters["bbui_pct"] = uiShare;
        state.counters["zvdvr_pct"] = recShare;
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_IdleCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!StartBoard()) {
        std::fprintf(stderr, "bbui_live_bench: the live view did not start its recorder\n");
        StopBoard();
        return 1;
    }
    std::printf("spans: a tap on the picture to the first LCD frame with the live view's controls "
                "(goal 50 ms, simulator and boardctl included); bbui's CPU over 10 s of the idle live view "
                "(goal 2 %% of one core), the recorder's beside it\n");
    benchmark::RunSpecifiedBenchmarks();
    StopBoard();
    return 0;
}
