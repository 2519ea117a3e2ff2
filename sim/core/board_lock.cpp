#include "board_lock.h"

#include "board_root.h"
#include "hvbbsetup.h"
#include "sim_log.h"
#include "zvbbipc.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Folders whose files belong to the host's system: never a board root,
// nor anything below them.
const char* const kSystemTrees[] = {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/proc",
    "/run", "/sbin", "/sys", "/usr", "/var/lib", "/var/log", "/var/cache", "/var/spool", "/var/mail"};
// Folders that hold other people's files: never a board root themselves.
const char* const kSharedFolders[] = {"/", "/home", "/root", "/tmp", "/var", "/var/tmp", "/opt", "/srv", "/mnt", "/media"};

const char* const kRunningMark = "running";  // in ".sim" while a simulator runs
const char* const kGroupFile = "programs";   // process group of the board's programs

int g_lock = -1;

bool Under(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
        && path[folder.size()] == '/');
}

std::string SimFile(const char* name)
{
    return BoardRoot() + "/.sim/" + name;
}

// True when process `pid` runs with this board as its root.
bool RunsOnThisBoard(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string wanted = "ZV_BOARD_ROOT=" + BoardRoot();
    std::string entry;
    while (std::getline(in, entry, '\0'))
        if (entry == wanted)
            return true;
    return false;
}

// Ends the processes of the board's recorded program group; how many.
int EndRecordedGroup()
{
    int ended = 0;
    std::ifstream in(SimFile(kGroupFile));
    long group = 0;
    if (in >> group && group > 1) {
        // Only processes of that group that run on this board: the number
        // may have been given to someone else's processes since.
        std::error_code failure;
        for (const auto& entry : fs::directory_iterator("/proc", failure)) {
            std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
            if (pid != getpid() && getpgid(pid) == group && RunsOnThisBoard(pid) && kill(pid, SIGKILL) == 0)
                ++ended;
        }
    }
    return ended;
}

}  // namespace

bool SimResolveRoot(const std::string& given, std::string* root, std::string* error)
{
    std::error_code failure;
    if (given.empty()) {
        *error = "an empty board root";
        return false;
    }
    fs::path resolved = fs::weakly_canonical(fs::absolute(given, failure), failure);
    if (failure) {
        *error = "cannot resolve " + given + ": " + failure.message();
        return false;
    }
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    for (const char* tree : kSystemTrees) {
        if (Under(text, tree)) {
            *error = given + " is " + text + ", a folder of the host's system";
            return false;
        }
    }
    std::vector<std::string> shared(std::begin(kSharedFolders), std::end(kSharedFolders));
    if (const char* home = std::getenv("HOME"))
        shared.push_back(fs::weakly_canonical(home, failure).string());
    for (const std::string& folder : shared) {
        if (text == folder) {
            *error = given + " is " + text + ", a folder that holds more than a board";
            return false;
        }
    }
    if (fs::exists(resolved, failure) && !fs::is_directory(resolved, failure)) {
        *error = given + " exists and is not a folder";
        return false;
    }
    *root = text;
    return true;
}

bool SimLockBoard(const std::string& root, std::string* error)
{
    std::error_code failure;
    fs::create_directories(root, failure);
    std::string dir = root + "/.sim";
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = dir + " is not a folder of the board (a link?)";
        return false;
    }
    int fd = open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot open the board's lock: " + std::string(std::strerror(errno));
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        *error = "another simulator already runs this board";
        return false;
    }
    g_lock = fd;  // held until this process ends, whatever way it ends
    return true;
}

int SimCleanAfterDeadSimulator()
{
    std::string mark = SimFile(kRunningMark);
    bool dirty = access(mark.c_str(), F_OK) == 0;
    int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
    if (!dirty)
        return -1;
    int ended = EndRecordedGroup();
    unlink(SimFile(kGroupFile).c_str());
    ZVBBIpcRemoveAll();
    SetupRemoveShared();
    unlink(SimFile("ctl.sock").c_str());
    SimLog("simulator: the last one on this board ended abnormally; ended %d of its programs, removed its memory objects",
        ended);
    return ended;
}

void SimStartGuardian()
{
    int link[2];
    if (pipe2(link, O_CLOEXEC) != 0)
        return;
    pid_t pid = fork();
    if (pid != 0) {
        close(link[0]);
        if (pid < 0)
            close(link[1]);
        // The write end stays open, unused, for the life of this process.
        return;
    }
    // The guardian: one thread (forked before any other started), no
    // handlers. It keeps nothing of the simulator's open but its end of the
    // pipe (the board's lock stays the simulator's alone), and lives
    // through the signals a terminal sends the whole group.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != link[0])
            close(fd);
    for (;;) {
        char byte;
        ssize_t got = read(link[0], &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    // The simulator is gone. A clean stop removed the group's record; after
    // any other end its programs, and what they started, end now.
    EndRecordedGroup();
    _exit(0);
}

void SimMarkCleanStop()
{
    unlink(SimFile(kGroupFile).c_str());
    unlink(SimFile(kRunningMark).c_str());
}

void SimRecordProgramGroup(pid_t group)
{
    std::string path = SimFile(kGroupFile);
    std::string fresh = path + ".new";
    unlink(fresh.c_str());  // never written through a link left there
    {
        std::ofstream out(fresh, std::ios::trunc);
        out << group << "\n";
    }
    std::rename(fresh.c_str(), path.c_str());
}
