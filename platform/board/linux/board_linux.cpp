// The board's own backend: every call is the real system call on the
// board's real paths (mapped through BoardPath, which is the identity on
// the board).
#include "board.h"
#include "board_root.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

// Only the path goes through BoardPath; the descriptor-based calls below pass descriptors through
// unchanged.
int board_open(const char* path, int flags, mode_t mode)
{
    return ::open(BoardPath(path).c_str(), flags, mode);
}

int board_close(int fd) { return ::close(fd); }
ssize_t board_read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t board_write(int fd, const void* buffer, size_t size) { return ::write(fd, buffer, size); }
int board_ioctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }

int board_ioctl_value(int fd, unsigned long request, unsigned long value)
{
    return ::ioctl(fd, request, value);
}

int board_poll(struct pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }

int board_select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, struct timeval* timeout)
{
    return ::select(nfds, readfds, writefds, exceptfds, timeout);
}

void* board_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    return ::mmap(address, length, protection, flags, fd, offset);
}

int board_munmap(void* address, size_t length) { return ::munmap(address, length); }
int board_stat(const char* path, struct stat* info) { return ::stat(BoardPath(path).c_str(), info); }
int board_statfs(const char* path, struct statfs* info) { return ::statfs(BoardPath(path).c_str(), info); }

int board_mount(const char* source, const char* target, const char* fstype, unsigned long flags, const char* options)
{
    // Only the mount point is mapped through BoardPath; the source (a device or a filesystem name)
    // is passed to the kernel as given.
    return ::mount(source, BoardPath(target).c_str(), fstype, flags, options);
}

int board_umount2(const char* target, int flags) { return ::umount2(BoardPath(target).c_str(), flags); }

int board_format(const char* device)
{
    // FAT32 with 64 sectors per cluster, the card's layout.
    const char* argv[] = {"mkfs.vfat", "-s", "64", "-F", "32", device, nullptr};
    // board_run waits for mkfs.vfat here, and any nonzero exit, signal death or spawn failure
    // becomes -1.
    return board_run(argv, true) == 0 ? 0 : -1;
}

void board_sync() { ::sync(); }
int board_fsync(int fd) { return ::fsync(fd); }

// Returns the child's pid when not waiting, and its exit status (0 to 255) when waiting. It
// returns -1 on a bad argv, a spawn or wait failure, or a child ended by a signal.
int board_run(const char* const argv[], bool wait)
{
    if (!argv || !argv[0]) {
        errno = EINVAL;
        return -1;
    }
    pid_t pid = -1;
    // posix_spawnp searches PATH and reports failure through its return value rather than errno,
    // so the error is copied into errno for callers.
    int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (error != 0) {
        errno = error;
        return -1;
    }
    if (!wait)
        return pid;
    int status = 0;
    // Retrying on EINTR keeps a signal arriving mid-wait from losing the child's status.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int board_reboot()
{
    const char* argv[] = {"reboot", nullptr};
    return board_run(argv, true) == 0 ? 0 : -1;
}

int board_halt()
{
    const char* argv[] = {"halt", nullptr};
    return board_run(argv, true) == 0 ? 0 : -1;
}

time_t board_time() { return ::time(nullptr); }

long long board_uptime_ms()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, tv_sec 5 and tv_nsec 250000000 give 5000 + 250 = 5250 ms.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
int board_gettimeofday(struct timeval* now) { return ::gettimeofday(now, nullptr); }
int board_settimeofday(const struct timeval* now) { return ::settimeofday(now, nullptr); }
