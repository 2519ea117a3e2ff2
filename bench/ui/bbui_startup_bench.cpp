// From the exec of bbui to the first complete frame of the status bar and
// the first screen on the LCD, on a simulated board (boardsim without a
// start-up program; the card is out of its slot, so the first screen is the
// main menu and no recorder starts). The bench starts bbui itself, then
// composes the LCD every 2 ms: the first change of the picture is the boot
// background; the frame counts as complete once the status bar rows
// (0-25) and the screen below them have both changed from the boot
// background and the screen has not changed for a second after. The span
// ends at the later of the screen's last change and the status bar's first.
#include "board.h"
#include "compositor.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const int kBarRows = 26;

std::string g_root;
pid_t g_simulator = 0;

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

int Boardctl(const std::vector<std::string>& words)
{
    std::vector<std::string> args {ZV_BUILD_DIR "/sim/boardctl", "--root", g_root};
    args.insert(args.end(), words.begin(), words.end());
    int status = 0;
    waitpid(Spawn(args), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool StartBoard()
{
    char pattern[] = "/tmp/zvbbuibench.XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    g_root = pattern;
    g_simulator = Spawn({ZV_BUILD_DIR "/sim/boardsim", "--headless", "--root", g_root, "/usr/bin/none"});
    auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
        if (Boardctl({"card", "remove"}) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    setenv("ZV_BOARD_ROOT", g_root.c_str(), 1);
    setenv("TZ", "UTC0", 1);
    setenv("ALSA_CONFIG_PATH", (g_root + "/etc/asound.zvsim.conf").c_str(), 1);
    return Clock::now() < end;
}

void StopBoard()
{
    if (g_simulator > 0) {
        kill(g_simulator, SIGTERM);
        waitpid(g_simulator, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
}

bool Differs(const SimFrame& a, const SimFrame& b, int firstRow, int endRow)
{
    if (a.pixels.size() != b.pixels.size())
        return true;
    for (size_t i = static_cast<size_t>(firstRow) * a.width; i < static_cast<size_t>(endRow) * a.width; ++i)
        if (a.pixels[i] != b.pixels[i])
            return true;
    return false;
}

struct Spans {
    double boot = -1;      // the boot background
    double complete = -1;  // status bar and first screen
};

Spans MeasureOnce()
{
    SimCompositor compositor;
    SimFrame before, frame, boot, last;
    compositor.compose(0, SimLcdInputs(), &before);
    const char* const argv[] = {"/usr/bin/bbui", nullptr};
    Clock::time_point start = Clock::now();
    pid_t ui = board_run(argv, false);
    Spans spans;
    if (ui <= 0)
        return spans;
    auto ms = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - start).count(); };
    Clock::time_point bodyChanged {}, barChanged {};
    bool haveBoot = false, bodyMoved = false, barMoved = false;
    last = before;
    const Clock::time_point end = start + std::chrono::seconds(30);
    for (Clock::time_point now = start; now < end; now = Clock::now()) {
        compositor.compose(0, SimLcdInputs(), &frame);
        int height = frame.height;
        if (!haveBoot) {
            if (Differs(frame, before, 0, height)) {
                haveBoot = true;
                boot = frame;
                spans.boot = ms(now);
            }
        } else {
            if (!barMoved && Differs(frame, boot, 0, kBarRows)) {
                barMoved = true;
                barChanged = now;
            }
            if (Differs(frame, last, kBarRows, height)) {
                bodyChanged = now;
                bodyMoved = bodyMoved || Differs(frame, boot, kBarRows, height);
            }
            if (barMoved && bodyMoved && now - bodyChanged > std::chrono::seconds(1)) {
                spans.complete = ms(std::max(bodyChanged, barChanged));
                break;
            }
        }
        last = frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(ui, SIGTERM);
    waitpid(ui, nullptr, 0);
    return spans;
}

void BM_BbuiExecToFirstScreen(benchmark::State& state)
{
    double worst = 0;
    for (auto _ : state) {
        Spans spans = MeasureOnce();
        if (spans.complete < 0) {
            state.SkipWithError("bbui showed no status bar and first screen within 30 s");
            break;
        }
        std::printf("bbui exec -> boot background %.0f ms, -> status bar and main menu complete %.0f ms\n",
            spans.boot, spans.complete);
        worst = std::max(worst, spans.complete);
        state.SetIterationTime(spans.complete / 1000.0);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_BbuiExecToFirstScreen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!StartBoard()) {
        std::fprintf(stderr, "bbui_startup_bench: the simulated board did not start\n");
        StopBoard();
        return 1;
    }
    std::printf("span: from bbui's exec to the first complete frame of the status bar and the main menu "
                "on the LCD (goal 1.0 s; the recorder does not run)\n");
    benchmark::RunSpecifiedBenchmarks();
    StopBoard();
    return 0;
}
