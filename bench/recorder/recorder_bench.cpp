// The recorder on the simulated board, in a temporary board root with a
// mounted card, the two-camera UI configuration and the board's cameras:
//   - exec of zvdvr to its first file named (goal: at most 2.5 s; the
//     start-up itself waits 1.75 s for the cameras to settle);
//   - CPU seconds per recorded second of the whole recorder, next to the
//     recording engine alone with the same records in the same run (goal:
//     at most 1.05 times the engine's).
// Figures are printed; nothing fails on them.
#include "dvr_config.h"
#include "dvr_main.h"
#include "hvbbsetup.h"
#include "temp_board.h"
#include "board.h"
#include "zvbbipc.h"
#include "zvdvr.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecordSeconds = 12;
const char* const kCfg = "/usr/dvr_fhdvga2ch_lcd_qth8200m.cfg";

double Cpu(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool LogHas(const std::string& log, const char* text)
{
    return zvtest::ReadFile(log).find(text) != std::string::npos;
}

// zvdvr as a child: seconds to its first name, CPU per recorded second.
void RecorderRun(const zvtest::TempBoardRoot& root, double* toFirstName, double* cpuPerSecond)
{
    std::string log = root.host("/bench.log");
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), STDERR_FILENO) < 0)
            _exit(99);
        execl(ZVDVR_BINARY, "zvdvr", "-cfg", kCfg, static_cast<char*>(nullptr));
        _exit(98);
    }
    while (!LogHas(log, "GetINFFileName(") && Clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto named = Clock::now();
    *toFirstName = std::chrono::duration<double>(named - start).count();
    std::this_thread::sleep_for(std::chrono::seconds(kRecordSeconds));
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    *cpuPerSecond = Cpu(usage) / kRecordSeconds;
}

int g_files = 0;
int Name(void*, int, char* path)
{
    std::snprintf(path, ZVDVR_FILENAME_MAX, "/mnt/mmc/alone_%03d.avi", g_files++);
    return 1;
}
int Done(void*, const char*)
{
    return 1;
}

// The engine alone as a child with the recorder's records.
double EngineRun()
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (SetupInit() < 0 || !parse_cfg(kCfg))
            _exit(97);
        DvrRecParam rec {};
        DvrMediaParam media {};
        dvr_rec_param_init(&rec);
        dvr_media_param_init(&media);
        ZVDVR_CALLBACK callbacks {};
        callbacks.makeInfName = Name;
        callbacks.infDone = Done;
        ZVDVR_HANDLE engine = ZVDVR_Create(&callbacks);
        if (!engine || !ZVDVR_SetParam(engine, &rec, &media) || !ZVDVR_Record(engine))
            _exit(96);
        std::this_thread::sleep_for(std::chrono::seconds(kRecordSeconds));
        ZVDVR_Stop(engine, ZVDVR_STOP_WAIT_ALL);
        ZVDVR_Destroy(engine);
        _exit(0);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("engine alone failed (status %d)\n", status);
    return Cpu(usage) / kRecordSeconds;
}

}  // namespace

int main()
{
    zvtest::TempBoardRoot root;
    zvtest::WriteFile(root.host(kCfg), zvtest::ReadFile(std::string(ZVDVR_RES_DIR) + (kCfg + 4)));
    if (SetupInit() != 0 || board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr) != 0) {
        std::printf("no board root\n");
        return 1;
    }
    double toFirstName = 0, recorder = 0;
    RecorderRun(root, &toFirstName, &recorder);
    double alone = EngineRun();
    std::printf("exec to first file named: %.2f s (goal <= 2.50 s)\n", toFirstName);
    std::printf("CPU per recorded second: recorder %.3f s, engine alone %.3f s, ratio %.3f (goal <= 1.05)\n",
        recorder, alone, alone > 0 ? recorder / alone : 0.0);
    SetupExit();
    SetupRemoveShared();
    ZVBBIpcRemoveAll();
    return 0;
}
