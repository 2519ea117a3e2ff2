#include "board_power.h"

#include "board_lock.h"

#include "board.h"
#include "board_root.h"
#include "hvbbsetup.h"
#include "sim_log.h"
#include "sim_card.h"
#include "sim_state.h"
#include "sim_state_block.h"
#include "zvbbipc.h"

#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

constexpr int kPowerEnable = 157;
constexpr int kDcDetect = 198;  // 1 = external power absent
constexpr long long kOrderlyStopMs = 15000;  // SIGTERM to SIGKILL at a clean stop

long long NowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::string ProgramPath(const std::string& name)
{
    if (name.find('/') != std::string::npos) {
        std::string path = name[0] == '/' ? BoardPath(name) : BoardRoot() + "/" + name;
        return access(path.c_str(), X_OK) == 0 ? path : "";
    }
    for (const char* dir : {"/usr/bin", "/usr/sbin", "/bin", "/sbin"}) {
        std::string path = BoardPath(std::string(dir) + "/" + name);
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

std::string ProgramName(const std::vector<std::string>& args)
{
    return args.empty() ? "" : args[0].substr(args[0].rfind('/') + 1);
}

}  // namespace

bool BoardPower::start()
{
    boot("simulator start");
    m_running = true;
    m_thread = std::thread([this] {
        while (m_running) {
            step(NowMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    return true;
}

void BoardPower::stop()
{
    if (m_running.exchange(false))
        m_thread.join();
    std::lock_guard<std::mutex> hold(m_mutex);
    if (SimPowerOn()) {
        SimLog("power: off (simulator stops)");
        switchOffLocked(false);
    }
}

void BoardPower::step(long long nowMs)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    reapLocked();
    if (!SimPowerOn()) {
        SimTakePowerRequest();  // nothing runs that could ask
        // The MCU keeps temperatures as signed bytes.
        int temperature = static_cast<signed char>(SimMcuRegister(2)), dcVolt = SimMcuRegister(3);
        if (m_offByPowerLoss && SimGpioLevel(kDcDetect) == 0)
            bootLocked("external power returned");
        else if (m_offCode == 1 && temperature < static_cast<signed char>(SimMcuRegister(7)))
            bootLocked("MCU wake-up: temperature " + std::to_string(temperature) + " below "
                + std::to_string(static_cast<signed char>(SimMcuRegister(7))));
        else if (m_offCode == 2 && dcVolt > SimMcuRegister(8))
            bootLocked("MCU wake-up: DC " + std::to_string(dcVolt / 10.0).substr(0, 4) + " V above "
                + std::to_string(SimMcuRegister(8) / 10.0).substr(0, 4) + " V");
        return;
    }
    SimPowerRequest request = SimTakePowerRequest();
    if (request == SimPowerMcuOffHalt) {
        // Both came between two looks: the MCU's command, then "halt".
        if (!m_mcuOffAtMs)
            m_mcuOffAtMs = nowMs;
        request = SimPowerHalt;
    }
    if (nowMs - m_lastLookMs >= 200) {
        m_lastLookMs = nowMs;
        m_writeBack.observe(nowMs);
    }
    // Once the MCU was told to power down it cuts the power with its code,
    // whatever the CPU does meanwhile ("halt" usually follows).
    if (m_mcuOffAtMs && (nowMs >= m_mcuOffAtMs || request == SimPowerHalt || request == SimPowerReboot)) {
        m_mcuOffAtMs = 0;
        m_offCode = SimMcuRegister(6);
        SimLog("power: OFF by the MCU (power-down code %d)", m_offCode);
        // After "halt" or "reboot" the board shut down first: nothing is lost.
        switchOffLocked(true, request == SimPowerHalt || request == SimPowerReboot);
        return;
    }
    switch (request) {
    case SimPowerReboot:
        SimLog("power: reboot");
        switchOffLocked(false);
        bootLocked("reboot");
        return;
    case SimPowerHalt:
        SimLog("power: halt");
        m_offCode = 0;
        switchOffLocked(false);
        SimLog("power: OFF (board halted; 'boardctl power on' starts it again)");
        return;
    case SimPowerMcuReset:
        SimLog("power: CPU reset by the MCU");
        switchOffLocked(true);
        bootLocked("MCU reset");
        return;
    case SimPowerMcuOff:
        // The MCU cuts the power a moment after the command, long enough
        // for the program to read the code back.
        if (!m_mcuOffAtMs)
            m_mcuOffAtMs = nowMs + 1000;
        break;
    case SimPowerMcuOffHalt:  // taken apart above
    case SimPowerNone:
        break;
    }
    long long deadline = SimMcuWatchdogDeadlineMs();
    if (deadline && nowMs >= deadline && SimWatchdogEnabled()) {
        SimLog("power: MCU watchdog ran out, CPU reset");
        switchOffLocked(true);
        bootLocked("watchdog reset");
        return;
    }
    if (SimGpioDirection(kPowerEnable) == 1 && SimGpioLevel(kPowerEnable) == 0 && SimGpioLevel(kDcDetect) == 1) {
        m_offCode = 0;
        SimLog("power: OFF (power hold released without external power)");
        switchOffLocked(true);
        m_offByPowerLoss = true;
    }
}

void BoardPower::boot(const std::string& why)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    bootLocked(why);
}

void BoardPower::powerOn(const std::string& why)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!SimPowerOn())
        bootLocked(why);
}

void BoardPower::powerOff(const std::string& why, bool sudden)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!SimPowerOn())
        return;
    m_offCode = 0;
    SimLog("power: OFF (%s)", why.c_str());
    switchOffLocked(sudden);
}

void BoardPower::reset(const std::string& why, bool sudden)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    SimLog("power: reset (%s)", why.c_str());
    if (SimPowerOn())
        switchOffLocked(sudden);
    bootLocked(why);
}

namespace {

// When a process started, in clock ticks since boot (field 22 of its stat
// line); 0 when it is gone.
unsigned long long StartTicks(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    std::getline(in, line);
    std::size_t end = line.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    for (int i = 3; i < 22 && fields >> field;)
        ++i;
    unsigned long long ticks = 0;
    fields >> ticks;
    return ticks;
}

}  // namespace

std::vector<std::string> BoardPower::runningPrograms()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    std::vector<std::string> programs;
    if (!m_group)
        return programs;
    // Every process of the board's group, children of children included, in
    // the order they started: process ids wrap, so their order is not it.
    std::vector<std::pair<unsigned long long, std::string>> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t pid = std::stoi(name);
        if (getpgid(pid) != m_group)
            continue;
        std::ifstream in("/proc/" + name + "/cmdline");
        std::string command;
        std::getline(in, command, '\0');
        if (!command.empty())
            found.emplace_back(StartTicks(name), name + " " + command.substr(command.rfind('/') + 1));
    }
    std::stable_sort(found.begin(), found.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& program : found)
        programs.push_back(std::move(program.second));
    return programs;
}

void BoardPower::bootLocked(const std::string& why)
{
    SimSetPower(true);
    SimCountBoot();
    m_offCode = 0;
    m_offByPowerLoss = false;
    m_mcuOffAtMs = 0;
    SimTakePowerRequest();
    SimLog("power: ON (boot %d, %s)", SimBootCount(), why.c_str());
    // The start-up scripts mount the card when one is in the slot.
    if (SimCardState().present) {
        if (board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", MS_DIRSYNC, "codepage=949,iocharset=cp949") == 0)
            SimLog("card: mounted at boot");
        else
            SimLog("card: mount at boot failed: %s", std::strerror(errno));
    } else {
        SimLog("card: none in the slot");
    }
    if (!m_options.standalone) {
        if (ProgramPath("dev_control").empty())
            SimLog("programs: the SD monitor (dev_control) is not installed");
        else
            spawnLocked({"/usr/bin/dev_control", "-key", "a003"});
    }
    if (m_options.startup.empty()) {
        SimLog("programs: no start-up program given; the board runs without one");
        return;
    }
    if (ProgramPath(m_options.startup[0]).empty()) {
        SimLog("programs: start-up program %s is not installed (not built yet?); the board runs without it",
            m_options.startup[0].c_str());
        return;
    }
    m_startupPid = spawnLocked(m_options.startup);
}

namespace {

// Programs are started from one thread that lives as long as the simulator:
// the kernel sends a child its parent-death signal when the thread that
// started it ends, and command threads come and go.
class Starter {
public:
    static Starter& instance()
    {
        static Starter* starter = new Starter;  // lives until the process ends
        return *starter;
    }

    // Runs `start` on the starter thread and returns its result.
    pid_t run(const std::function<pid_t()>& start)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_job = &start;
        m_done = false;
        m_wake.notify_all();
        m_finished.wait(hold, [this] { return m_done; });
        return m_result;
    }

private:
    Starter()
    {
        std::thread([this] {
            std::unique_lock<std::mutex> hold(m_mutex);
            for (;;) {
                m_wake.wait(hold, [this] { return m_job != nullptr; });
                m_result = (*m_job)();
                m_job = nullptr;
                m_done = true;
                m_finished.notify_all();
            }
        }).detach();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    const std::function<pid_t()>* m_job = nullptr;
    bool m_done = false;
    pid_t m_result = 0;
};

// fork and exec with the board's settings; the child dies with the
// simulator. Only async-signal-safe calls between fork and exec.
pid_t StartChild(const std::string& program, char* const argv[], pid_t group, const std::string& folder, int* failure)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *failure = errno;
        return 0;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        int error = 0;
        if (setpgid(0, group) != 0 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            error = errno;
        if (!error && getppid() != parent)
            _exit(127);  // the simulator is already gone
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            sigaction(signal, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!error && chdir(folder.c_str()) != 0)
            error = errno;
        if (!error) {
            execve(program.c_str(), argv, environ);
            error = errno;
        }
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        *failure = errno;
        close(report[0]);
        return 0;
    }
    setpgid(pid, group);  // either side may win the race
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got > 0) {
        waitpid(pid, nullptr, 0);
        *failure = error;
        return 0;
    }
    return pid;
}

}  // namespace

pid_t BoardPower::spawnLocked(const std::vector<std::string>& args)
{
    std::string program = ProgramPath(args[0]);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& arg : copy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string folder = BoardRoot();
    pid_t group = m_group;
    int error = 0;
    pid_t pid = Starter::instance().run([&] { return StartChild(program, argv.data(), group, folder, &error); });
    if (pid <= 0) {
        SimLog("programs: cannot start %s: %s", program.c_str(), std::strerror(error));
        return 0;
    }
    if (!m_group) {
        m_group = pid;
        SimRecordProgramGroup(pid);
    }
    m_children.push_back(pid);
    SimLog("programs: started %s (pid %d)", ProgramName(args).c_str(), pid);
    return pid;
}

void BoardPower::reapLocked()
{
    // The simulator is the board's subreaper: orphans of the board's
    // programs come back here too.
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        if (pid == m_startupPid) {
            if (WIFEXITED(status))
                SimLog("programs: start-up program ended with status %d", WEXITSTATUS(status));
            else if (WIFSIGNALED(status))
                SimLog("programs: start-up program ended by signal %d", WTERMSIG(status));
            m_startupPid = 0;
        }
        m_children.erase(std::remove(m_children.begin(), m_children.end(), pid), m_children.end());
    }
}

void BoardPower::killProgramsLocked(bool sudden)
{
    if (!m_group)
        return;
    if (!sudden) {
        // As the board's shutdown does: ask, then force after a while. The
        // while covers an orderly stop of the recorder (its shutdown prompt
        // alone takes about 2 s, then the files are closed) on a loaded PC.
        kill(-m_group, SIGTERM);
        long long until = NowMs() + kOrderlyStopMs;
        while (NowMs() < until && kill(-m_group, 0) == 0) {
            reapLocked();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    kill(-m_group, SIGKILL);
    for (int i = 0; i < 40 && kill(-m_group, 0) == 0; ++i) {
        reapLocked();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    reapLocked();
    m_group = 0;
    m_startupPid = 0;
}

void BoardPower::switchOffLocked(bool sudden, bool cleanHalt)
{
    killProgramsLocked(sudden);
    if (sudden && !cleanHalt) {
        std::string card = SimCardFolder();
        unsigned long long lost = 0;
        for (const auto& loss : m_writeBack.cut(SimMonotonicMs())) {
            SimLog("power: cut: %s kept %llu bytes, lost %llu not yet on the card",
                loss.path.substr(std::min(loss.path.size(), card.size() + 1)).c_str(),
                static_cast<unsigned long long>(loss.kept), static_cast<unsigned long long>(loss.lost));
            lost += loss.lost;
        }
        if (!lost)
            SimLog("power: cut: nothing was waiting in the page cache");
    } else {
        m_writeBack.reset();
    }
    // What lived in the board's memory is gone: channels, shared records,
    // mounts.
    if (SimCardState().mounted)
        board_umount2("/mnt/mmc", MNT_DETACH);
    ZVBBIpcRemoveAll();
    SetupRemoveShared();
    SimSetPower(false);
}
