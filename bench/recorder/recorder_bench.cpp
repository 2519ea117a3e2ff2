// The recorder on the simulated board, in a temporary board root with a
// mounted card, the board's prompts and sound card, the two-camera UI
// configuration and the board's cameras. Spans measured:
//   - exec of zvdvr to its first file named ("GetINFFileName(" on its
//     output), and that less the start-up's own waits: the power-on prompt
//     it plays to its end (the prompt file's length) and the 1.75 s it
//     leaves the cameras to settle. Goal: the recorder adds at most 0.25 s;
//   - CPU seconds per recorded second over recording time only, from the
//     first file named to kRecordSeconds later, of the whole recorder (all
//     its threads) and of the recording engine alone with the same records,
//     in pairs side by side. Goal: at most 1.03 times the engine's.
// Figures are printed; nothing fails on them.
#include "dvr_config.h"
#include "dvr_main.h"
#include "dvr_pcm.h"
#include "hvbbsetup.h"
#include "sim_sound.h"
#include "temp_board.h"
#include "board.h"
#include "board_root.h"
#include "zvbbipc.h"
#include "zvdvr.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecordSeconds = 12;
constexpr int kPairs = 3;
constexpr double kSettleSeconds = 1.75;
const char* const kCfg = "/usr/dvr_fhdvga2ch_lcd_qth8200m.cfg";

double Cpu(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds in a /proc stat file (utime + stime), and its name.
double StatCpu(const std::string& path, std::string* name = nullptr)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    if (name) {
        std::size_t open = text.find('(');
        *name = open < close ? text.substr(open + 1, close - open - 1) : "";
    }
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
        std::size_t space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    // Fields from the state on: utime and stime are the 12th and 13th.
    if (fields.size() < 13)
        return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

double ProcessCpu(pid_t pid)
{
    return StatCpu("/proc/" + std::to_string(pid) + "/stat");
}

// CPU seconds of each thread of a process, by thread name (summed).
std::map<std::string, double> ThreadCpu(pid_t pid)
{
    std::map<std::string, double> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string name;
        double cpu = StatCpu(entry.path().string() + "/stat", &name);
        threads[name] += cpu;
    }
    return threads;
}

bool LogHas(const std::string& log, const char* text)
{
    return zvtest::ReadFile(log).find(text) != std::string::npos;
}

// The board's prompts and its sound card (with its microphone), as boardsim
// gives them: the recorder waits for its power-on prompt to end.
bool InstallSounds(const zvtest::TempBoardRoot& root)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(root.host("/usr"), error);
    fs::copy(ZV_BOARD_FILES "/usr/pcm", root.host("/usr/pcm"), fs::copy_options::recursive, error);
    if (error || !SimSoundWriteConfig())
        return false;
    for (const auto& [name, value] : SimSoundEnvironment())
        setenv(name.c_str(), value.c_str(), 1);
    return true;
}

// Seconds of the power-on prompt (sound 4: 16-bit mono at 22050 Hz).
double PromptSeconds(const zvtest::TempBoardRoot& root)
{
    int language = g_pBbSetupInst ? static_cast<int>(g_pBbSetupInst->language) : 1;
    const char* name = DVRPCMPlayer_SoundName(language, 4);
    if (!name)
        name = DVRPCMPlayer_SoundName(1, 4);
    struct stat info {};
    if (!name || stat(root.host(std::string("/usr/pcm/") + name).c_str(), &info) != 0)
        return 0;
    return double(info.st_size) / 2.0 / 22050.0;
}

struct RecorderFigures {
    double toFirstName = 0;
    double cpuPerSecond = 0;
};

// zvdvr as a child: seconds to its first name, CPU per recorded second.
RecorderFigures RecorderRun(const zvtest::TempBoardRoot& root, int run)
{
    RecorderFigures f;
    std::string log = root.host("/bench" + std::to_string(run) + ".log");
    ::unlink(log.c_str());
    std::fflush(stdout);  // the child must not write this process's buffer again
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), STDERR_FILENO) < 0)
            _exit(99);
        execl(ZVDVR_BINARY, "zvdvr", "-cfg", kCfg, static_cast<char*>(nullptr));
        _exit(98);
    }
    while (!LogHas(log, "GetINFFileName(") && Clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto named = Clock::now();
    f.toFirstName = std::chrono::duration<double>(named - start).count();
    double before = ProcessCpu(pid);
    std::map<std::string, double> threadsBefore = ThreadCpu(pid);
    std::this_thread::sleep_until(named + std::chrono::seconds(kRecordSeconds));
    double after = ProcessCpu(pid);
    std::map<std::string, double> threadsAfter = ThreadCpu(pid);
    if (run == 0) {
        std::printf("  recorder threads, CPU s per recorded s:");
        for (const auto& [name, cpu] : threadsAfter) {
            double used = (cpu - threadsBefore[name]) / kRecordSeconds;
            if (used >= 0.002)
                std::printf(" %s %.3f", name.c_str(), used);
        }
        std::printf("\n");
    }
    f.cpuPerSecond = (after - before) / kRecordSeconds;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The start-up's own step times, as the recorder prints them.
    if (run == 0) {
        std::string text = zvtest::ReadFile(log);
        for (std::size_t at = text.find("proc "); at != std::string::npos; at = text.find("proc ", at + 1)) {
            std::size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            if (line.find("check time") != std::string::npos)
                std::printf("  %s\n", line.c_str());
        }
    }
    return f;
}

std::atomic<int> g_files {0};
int Name(void*, int, char* path)
{
    std::snprintf(path, ZVDVR_FILENAME_MAX, "/mnt/mmc/alone_%03d.avi", g_files++);
    return 1;
}
int Done(void*, const char*)
{
    return 1;
}

// The engine alone as a child with the recorder's records: CPU per
// recorded second from its first file named, as for the recorder.
double EngineRun()
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 0;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (SetupInit() < 0 || !parse_cfg(kCfg))
            _exit(97);
        DvrDisplayParam display {};
        DvrRecParam rec {};
        DvrMediaParam media {};
        dvr_display_param_init(&display);
        dvr_rec_param_init(&rec);
        dvr_media_param_init(&media);
        ZVDVR_CALLBACK callbacks {};
        callbacks.makeInfName = Name;
        callbacks.infDone = Done;
        // The same records as the recorder: the preview windows too.
        ZVDVR_HANDLE engine = ZVDVR_Create(&callbacks);
        if (!engine || !ZVDVR_SetDisplayParam(engine, reinterpret_cast<const ZVDVR_DISPLAY_PARAM*>(&display))
            || !ZVDVR_SetParam(engine, &rec, &media) || !ZVDVR_Record(engine))
            _exit(96);
        auto start = Clock::now();
        while (g_files.load() == 0 && Clock::now() - start < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        auto named = Clock::now();
        rusage before {}, after {};
        getrusage(RUSAGE_SELF, &before);
        std::this_thread::sleep_until(named + std::chrono::seconds(kRecordSeconds));
        getrusage(RUSAGE_SELF, &after);
        char text[64];
        int length = std::snprintf(text, sizeof text, "%.6f\n", (Cpu(after) - Cpu(before)) / kRecordSeconds);
        if (write(pipeFds[1], text, std::size_t(length)) != length)
            _exit(95);
        ZVDVR_Stop(engine, 0);
        ZVDVR_Destroy(engine);
        _exit(0);
    }
    close(pipeFds[1]);
    char text[64] = {};
    ssize_t got = read(pipeFds[0], text, sizeof text - 1);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got <= 0) {
        std::printf("engine alone failed (status %d)\n", status);
        return 0;
    }
    return std::atof(text);
}

}  // namespace

int main()
{
    zvtest::TempBoardRoot root;
    zvtest::WriteFile(root.host(kCfg), zvtest::ReadFile(std::string(ZVDVR_RES_DIR) + (kCfg + 4)));
    if (!InstallSounds(root) || SetupInit() != 0
        || board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr) != 0) {
        std::printf("no board root\n");
        return 1;
    }
    double prompt = PromptSeconds(root);
    std::printf("recorder: exec to first file named; its waits: power-on prompt %.2f s, camera settle %.2f s\n",
        prompt, kSettleSeconds);
    std::printf("CPU per recorded second over %d s from the first file named (recorder: all threads)\n",
        kRecordSeconds);
    double sumRatio = 0, sumAdded = 0;
    int pairs = 0;
    for (int i = 0; i < kPairs; ++i) {
        RecorderFigures r = RecorderRun(root, i);
        double alone = EngineRun();
        double added = r.toFirstName - prompt - kSettleSeconds;
        double ratio = alone > 0 ? r.cpuPerSecond / alone : 0.0;
        std::printf("pair %d: first file named %.2f s, added by the recorder %.2f s; CPU recorder %.3f s, "
                    "engine alone %.3f s, ratio %.3f\n",
            i + 1, r.toFirstName, added, r.cpuPerSecond, alone, ratio);
        sumAdded += added;
        sumRatio += ratio;
        ++pairs;
    }
    std::printf("mean: added by the recorder %.2f s (goal <= 0.25 s); CPU ratio %.3f (goal <= 1.03)\n",
        sumAdded / pairs, sumRatio / pairs);
    SetupExit();
    SetupRemoveShared();
    ZVBBIpcRemoveAll();
    return 0;
}
