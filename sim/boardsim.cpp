// boardsim: runs a simulated board on this PC. It only wires the
// simulator's modules together; each module registers its own services
// and boardctl commands.
//
//   boardsim [--root DIR] [--scenario FILE [--exit]] [--standalone] [--headless]
//            [--host-sound] [--gallery] [--uptime MS] [PROGRAM ARGS...]
#include "board_lock.h"
#include "board_power.h"
#include "board_root.h"
#include "control.h"
#include "install.h"
#include "link_peer.h"
#include "registry.h"
#include "scenario.h"
#include "sim_camera.h"
#include "sim_display.h"
#include "sim_sound.h"
#include "sim_log.h"
#include "sim_state.h"
#include "world.h"

#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// This configuration is passed as "-cfg" when --standalone is given without a PROGRAM.
const char* const kStandaloneConfig = "/usr/dvr_fhdvga2ch_lcd_standalone.cfg";

// ParseOptions fills this in; any option that is not given keeps the default shown.
struct Options {
    std::string root = "board-sim";
    std::string scenario;
    bool exitAfterScenario = false;
    bool standalone = false;
    bool headless = false;
    bool hostSound = false;
    long long uptimeMs = -1;  // the board's uptime at start; -1: the host's
    // This is the full argument list of the board's start-up program. --gallery or a PROGRAM on
    // the command line replaces it whole.
    std::vector<std::string> startup {"/usr/bin/bbui"};
};

void Usage()
{
    std::fprintf(stderr,
        "usage: boardsim [--root DIR] [--scenario FILE [--exit]] [--standalone] [--headless]\n"
        "                [--host-sound] [--gallery] [--uptime MS] [PROGRAM ARGS...]\n"
        "  --root DIR       the board's folder (default ./board-sim; created or reused)\n"
        "  --scenario FILE  plays \"at SECONDS: COMMAND\" lines once the board runs\n"
        "  --exit           ends the simulator after the scenario (status 0 when it passed)\n"
        "  --standalone     the recorder runs alone, without the UI (it starts its own SD\n"
        "                   monitor); without PROGRAM: /usr/bin/zvdvr with the stand-alone\n"
        "                   configuration\n"
        "  --headless       no window; \"boardctl screenshot lcd FILE.png\" shows the screen\n"
        "  --host-sound     play through this PC's own sound card instead of the board's files\n"
        "  --gallery        start the toolkit's gallery (rvxgallery) in place of the UI\n"
        "  --uptime MS      the board's millisecond clock (its uptime) reads MS at start\n"
        "  PROGRAM ARGS     the board's start-up program (default /usr/bin/bbui;\n"
        "                   /usr/bin/zvdvr -cfg FILE for the stand-alone setting)\n");
}

bool ParseOptions(int argc, char** argv, Options* options)
{
    int i = 1;
    // Options are read only while words start with '-'. The first other word, or the word after
    // "--", starts the program and its arguments.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        std::string option = argv[i];
        // An option that needs a value but comes last falls through to the final else, so it
        // counts as unknown and ParseOptions returns false.
        if (option == "--root" && i + 1 < argc)
            options->root = argv[++i];
        else if (option == "--scenario" && i + 1 < argc)
            options->scenario = argv[++i];
        else if (option == "--exit")
            options->exitAfterScenario = true;
        else if (option == "--standalone")
            options->standalone = true;
        else if (option == "--headless")
            options->headless = true;
        else if (option == "--host-sound")
            options->hostSound = true;
        else if (option == "--uptime" && i + 1 < argc) {
            char* end = nullptr;
            errno = 0;
            options->uptimeMs = std::strtoll(argv[++i], &end, 10);
            // Only plain decimal digits are accepted. errno catches overflow, the first-character
            // test refuses a sign or a blank, and *end refuses trailing text. For example, "-5"
            // and "12x" both lead to the usage text.
            if (errno || !std::isdigit(static_cast<unsigned char>(argv[i][0])) || *end)
                return false;
        } else if (option == "--gallery")
            options->startup = {"/usr/bin/rvxgallery"};
        else if (option == "--") {
            ++i;
            break;
        } else
            return false;
    }
    // startup is never empty after this: the default has one word, and assign runs only when at
    // least one argument is left.
    if (i < argc)
        options->startup.assign(argv + i, argv + argc);
    else if (options->standalone)
        options->startup = {"/usr/bin/zvdvr", "-cfg", kStandaloneConfig};
    // Any program whose file name is zvdvr, in any folder, turns on standalone even without
    // --standalone.
    if (fs::path(options->startup[0]).filename() == "zvdvr")
        options->standalone = true;
    // --exit without --scenario is refused, because there would be nothing to wait for.
    return !(options->exitAfterScenario && options->scenario.empty());
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    // Where the board is, and that no other simulator runs it, before
    // anything is changed: a refused start leaves the host and a running
    // board exactly as they were.
    std::string root, problem;
    if (!SimResolveRoot(options.root, &root, &problem)) {
        std::fprintf(stderr, "boardsim: cannot use %s as the board root: %s\n", options.root.c_str(), problem.c_str());
        return 1;
    }
    if (!SimLockBoard(root, &problem)) {
        std::fprintf(stderr, "boardsim: %s (%s)\n", problem.c_str(), root.c_str());
        return 1;
    }
    // Every program of the board finds its root here; the board keeps its
    // clock in local time without a zone of its own.
    setenv("ZV_BOARD_ROOT", root.c_str(), 1);
    setenv("TZ", "UTC0", 1);
    // tzset applies the new TZ to the simulator's own local-time calls at once.
    tzset();
    // As a subreaper, the simulator inherits the orphaned descendants of the programs it starts
    // instead of init.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // A closed terminal (SIGHUP) stops the board as cleanly as Ctrl-C.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // The signals are blocked before any thread is started, so every later thread inherits the
    // mask. The signals then arrive only at the sigtimedwait in the loop below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    SimLogOpen();
    SimLog("board root %s", root.c_str());
    SimCleanAfterDeadSimulator();
    SimStartGuardian();
    std::error_code error;
    // The executable's real path is taken two folders up. For example, /home/u/build/bin/boardsim
    // gives /home/u/build.
    std::string buildDir = fs::canonical("/proc/self/exe", error).parent_path().parent_path().string();
    std::string configError;
    SimInstallBoard(buildDir);
    if (!SimLoadBoardConfig(&configError)) {
        SimLog("config: %s", configError.c_str());
        // Every early exit from here on calls SimMarkCleanStop before returning 1.
        SimMarkCleanStop();
        return 1;
    }

    // The board's sound card: every program started from here finds the
    // ALSA configuration of the board.
    SimSoundOptions sound;
    sound.hostCard = options.hostSound;
    // A sound configuration that cannot be written is only logged; the board still starts.
    if (!SimSoundWriteConfig(sound))
        SimLog("sound: cannot write the ALSA configuration; sound will not play");
    // These variables must be set before registry.start, so that they are in the environment when
    // the services run.
    for (const auto& [name, value] : SimSoundEnvironment(sound))
        setenv(name.c_str(), value.c_str(), 1);

    if (options.uptimeMs >= 0) {
        timespec host {};
        clock_gettime(CLOCK_MONOTONIC, &host);
        // The offset is the requested uptime minus the host's monotonic milliseconds. For example,
        // --uptime 1000 at a host time of 5,000,000 ms gives -4,999,000.
        SimSetUptimeOffsetMs(options.uptimeMs - (host.tv_sec * 1000LL + host.tv_nsec / 1000000));
        SimLog("uptime %lld ms at start", options.uptimeMs);
    }

    SimRegistryImpl registry;
    RegisterGpsReceiver(registry);
    RegisterBoardWatch(registry);
    RegisterLinkPeer(registry);
    auto power = std::make_unique<BoardPower>(BoardPowerOptions {options.startup, options.standalone});
    // The registry takes ownership of power below. This raw pointer, used by the world commands
    // and the scenario's state callback, stays valid as long as the registry lives.
    BoardPower* powerControl = power.get();
    RegisterWorldCommands(registry, powerControl);
    SimDisplayOptions display;
    display.headless = options.headless;
    SimDisplayRegister(registry, display);
    SimCameraRegister(registry);
    SimSoundRegister(registry, sound);
    registry.addService(std::move(power));

    Scenario scenario;
    // The scenario is loaded with the registry after every module has registered its commands.
    if (!options.scenario.empty() && !scenario.load(options.scenario, &configError, &registry)) {
        SimLog("scenario: %s", configError.c_str());
        SimMarkCleanStop();
        return 1;
    }

    SimControlServer control(registry);
    if (!control.start()) {
        SimMarkCleanStop();
        return 1;
    }
    // If a service fails to start, the control server, which is already running, is stopped before
    // exiting.
    if (!registry.start()) {
        SimLog("a simulator service did not start");
        control.stop();
        SimMarkCleanStop();
        return 1;
    }
    SimLog("boardctl --root %s help   lists the commands", root.c_str());

    // -1 means the scenario is still playing, 0 that it passed and 1 that it failed. The value is
    // atomic because the player thread writes it and the loop below reads it.
    std::atomic<int> scenarioResult {-1};
    std::thread player;
    if (!options.scenario.empty()) {
        // The thread captures scenario and registry by reference; it is joined before either of
        // them goes out of scope.
        player = std::thread([&] {
            bool passed = scenario.play(registry, [powerControl] { return SimBoardState(powerControl); });
            scenarioResult = passed ? 0 : 1;
        });
    }
    int status = 0;
    for (;;) {
        // On a timeout, sigtimedwait returns -1, so the loop checks scenarioResult every 200 ms.
        // --exit therefore ends the simulator within about that long after the scenario finishes.
        timespec wait {0, 200 * 1000 * 1000};
        int signal = sigtimedwait(&signals, nullptr, &wait);
        if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) {
            SimLog("simulator: stopping (signal %d)", signal);
            break;
        }
        // Without --exit, the simulator keeps running after the scenario ends, until a signal
        // arrives; the status is then 0.
        if (options.exitAfterScenario && scenarioResult >= 0) {
            status = scenarioResult;
            break;
        }
    }
    // Shutdown order: the scenario is stopped so that the player thread returns, then joined. The
    // control server stops next, so no new command arrives, and the services stop last.
    scenario.stop();
    if (player.joinable())
        player.join();
    control.stop();
    registry.stop();
    SimMarkCleanStop();
    SimLog("simulator: stopped");
    return status;
}
