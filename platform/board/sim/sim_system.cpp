// The sim backend's system actions: card mount and format, programs run
// from the board root, reboot and halt as requests to the simulator, and
// the board's own wall clock.
#include "board.h"
#include "board_root.h"
#include "sim_card.h"
#include "sim_state.h"
#include "sim_state_block.h"
#include "sim_writeback.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

int board_mount(const char* source, const char* target, const char* fstype, unsigned long flags, const char* options)
{
    return SimCardMount(source, target, fstype, flags, options);
}

int board_umount2(const char* target, int flags)
{
    return SimCardUmount(target, flags);
}

int board_format(const char* device)
{
    return SimCardFormat(device);
}

void board_sync()
{
    ::syscall(SYS_sync);
    SimRecordSyncAll();
}

int board_fsync(int fd)
{
    // The system call itself: fsync() below is this backend's own.
    if (::syscall(SYS_fsync, fd) != 0)
        return -1;
    SimRecordSynced(fd);
    return 0;
}

// Programs of the simulated board (and the libraries they use) flush with
// fsync()/fdatasync()/sync(): these take the place of the C library's, so
// the card model learns what was flushed, then make the system call.
extern "C" int fsync(int fd)
{
    return board_fsync(fd);
}

extern "C" int fdatasync(int fd)
{
    if (::syscall(SYS_fdatasync, fd) != 0)
        return -1;
    SimRecordSynced(fd);
    return 0;
}

extern "C" void sync()
{
    ::syscall(SYS_sync);
    SimRecordSyncAll();
}

int board_reboot()
{
    SimRequestPower(SimPowerReboot);
    return 0;
}

int board_halt()
{
    SimRequestPower(SimPowerHalt);
    return 0;
}

namespace {

// True for a host path inside the board root (not the refused place).
bool Inside(const std::string& host)
{
    return host.rfind(BoardRoot() + "/", 0) == 0;
}

// Copies host file `source` to board path `boardPath` the way a careful
// installer does: a new file beside the old one, flushed, then renamed over
// it. The old file (or a link, or a second name of a file in the build
// tree) is replaced, never written into, and a power cut leaves either the
// old file or the new one. Folders are made link by link inside the root.
bool ReplaceBoardFile(const fs::path& source, const std::string& boardPath)
{
    const fs::path place(boardPath);
    fs::path folder("/");
    for (const auto& part : place.parent_path().relative_path()) {
        folder /= part;
        std::string host = SimHostPath(folder.string());
        if (!Inside(host))
            return false;
        if (mkdir(host.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    std::string parent = SimHostPath(place.parent_path().string());
    if (!Inside(parent))
        return false;
    std::string target = parent + "/" + place.filename().string();
    std::string fresh = parent + "/." + place.filename().string() + ".new";
    int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info {};
    unlink(fresh.c_str());
    int out = fstat(in, &info) == 0 && S_ISREG(info.st_mode)
        ? open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0755)
        : -1;
    bool good = out >= 0;
    char buffer[65536];
    while (good) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        good = got > 0 && write(out, buffer, static_cast<size_t>(got)) == got;
    }
    close(in);
    if (out >= 0) {
        good = good && fchmod(out, info.st_mode & 0755) == 0 && board_fsync(out) == 0;
        good = close(out) == 0 && good;
    }
    if (good && rename(fresh.c_str(), target.c_str()) == 0)
        return true;
    unlink(fresh.c_str());
    return false;
}

// The upgrade installer of a package: the simulated board has no shell to
// run a package's own script, so it answers "/upgrade/hvupgrade" itself, the
// way the sample package's script does on a board: every regular file under
// "/upgrade/rootfs" is installed at the same place in the board root
// (ReplaceBoardFile; links in the package are skipped). 1 when the installer
// or "/upgrade/rootfs" is missing or a file cannot be installed.
int RunUpgradeInstaller()
{
    const fs::path tree = SimHostPath("/upgrade/rootfs");
    std::error_code error;
    if (!fs::is_regular_file(SimHostPath("/upgrade/hvupgrade"), error) || !fs::is_directory(tree, error))
        return 1;
    int failed = 0;
    for (auto it = fs::recursive_directory_iterator(tree, error); !error && it != fs::end(it); it.increment(error)) {
        if (it->is_symlink() || !it->is_regular_file())
            continue;
        std::string place = "/" + it->path().lexically_relative(tree).generic_string();
        if (!ReplaceBoardFile(it->path(), place))
            failed = 1;
    }
    return failed || error ? 1 : 0;
}

// Programs the simulated board answers itself, because the host's versions
// would act on the host: restart, switch-off, card format, removal of board
// files.
bool RunBuiltin(const std::vector<std::string>& args, int* status)
{
    std::string name = fs::path(args[0]).filename().string();
    if (name == "reboot") {
        *status = board_reboot();
        return true;
    }
    if (name == "halt" || name == "poweroff") {
        *status = board_halt();
        return true;
    }
    if (name == "sync") {
        board_sync();
        *status = 0;
        return true;
    }
    if (name == "mkfs.vfat") {
        // mkfs.vfat [options] DEVICE: the device is the last argument.
        *status = args.size() >= 2 && board_format(args.back().c_str()) == 0 ? 0 : 1;
        return true;
    }
    if (args[0] == "/upgrade/hvupgrade") {
        *status = RunUpgradeInstaller();
        return true;
    }
    if (name == "rm") {
        // rm [-f] [-r] PATH...: only ever board paths.
        int failed = 0;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i].empty() || args[i][0] == '-')
                continue;
            if (args[i][0] != '/') {
                failed = 1;
                continue;
            }
            std::string target = SimHostPath(args[i]);
            if (target == SimHostPath("/")) {
                failed = 1;  // the board's root stays
                continue;
            }
            std::error_code error;
            fs::remove_all(target, error);
            failed |= error ? 1 : 0;
        }
        *status = failed;
        return true;
    }
    return false;
}

// "/usr/bin/zvdvr" -> "<root>/usr/bin/zvdvr"; a bare name is looked up in
// the board's own bin folders, never in the host's PATH.
std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name[0] == '/' ? SimHostPath(name) : SimHostPath("/" + name);
    for (const char* dir : {"/usr/bin", "/usr/sbin", "/bin", "/sbin"}) {
        std::string path = BoardPath(std::string(dir) + "/" + name);
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

}  // namespace

int board_run(const char* const argv[], bool wait)
{
    if (!argv || !argv[0]) {
        errno = EINVAL;
        return -1;
    }
    std::vector<std::string> args;
    for (const char* const* arg = argv; *arg; ++arg)
        args.emplace_back(*arg);
    int status = 0;
    if (RunBuiltin(args, &status)) {
        if (wait)
            return status;
        // The work is done; the caller still gets a real child to wait for
        // or signal, which ends at once with the builtin's status.
        pid_t pid = fork();
        if (pid == 0)
            _exit(status);
        return pid;
    }
    std::string program = FindProgram(args[0]);
    if (program.empty() || access(program.c_str(), X_OK) != 0) {
        errno = ENOENT;
        return -1;
    }
    std::vector<char*> vector;
    for (auto& arg : args)
        vector.push_back(arg.data());
    vector.push_back(nullptr);
    // Children run in the board root, like programs started from "/".
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, BoardRoot().c_str());
    pid_t pid = -1;
    int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, vector.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    if (!wait)
        return pid;
    int result = 0;
    while (waitpid(pid, &result, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(result) ? WEXITSTATUS(result) : -1;
}

// ---- the board's clock ----

int board_gettimeofday(struct timeval* now)
{
    if (!now) {
        errno = EFAULT;
        return -1;
    }
    struct timeval host {};
    gettimeofday(&host, nullptr);
    long long us = host.tv_sec * 1000000LL + host.tv_usec + SimClockOffsetUs();
    now->tv_sec = static_cast<time_t>(us / 1000000);
    now->tv_usec = static_cast<suseconds_t>(us % 1000000);
    if (now->tv_usec < 0) {
        now->tv_usec += 1000000;
        now->tv_sec -= 1;
    }
    return 0;
}

time_t board_time()
{
    struct timeval now {};
    board_gettimeofday(&now);
    return now.tv_sec;
}

long long board_uptime_ms()
{
    timespec host {};
    clock_gettime(CLOCK_MONOTONIC, &host);
    return static_cast<long long>(host.tv_sec) * 1000 + host.tv_nsec / 1000000 + SimUptimeOffsetMs();
}

int board_settimeofday(const struct timeval* now)
{
    if (!now) {
        errno = EFAULT;
        return -1;
    }
    struct timeval host {};
    gettimeofday(&host, nullptr);
    long long wanted = now->tv_sec * 1000000LL + now->tv_usec;
    SimSetClockOffsetUs(wanted - (host.tv_sec * 1000000LL + host.tv_usec));
    return 0;
}
