// Device access of the board: one syscall-shaped API for all product code.
// Paths are the board's own ("/dev/rtc0", "/mnt/mmc/NORMAL"); the backend
// maps them (board_root.h). The linux backend forwards to the real calls;
// the sim backend emulates each device file and its ioctl requests, backed
// by real descriptors (eventfd, pipe, pty, memfd) so poll/select work, and
// never touches the host's devices, clock, mounts or processes.
//
// Return values and errno follow the system calls they stand for.
#pragma once

#include <poll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>

// Files and devices.
int board_open(const char* path, int flags, mode_t mode = 0);
int board_close(int fd);
ssize_t board_read(int fd, void* buffer, size_t size);
ssize_t board_write(int fd, const void* buffer, size_t size);
int board_ioctl(int fd, unsigned long request, void* argument);
int board_poll(struct pollfd* fds, nfds_t count, int timeoutMs);
int board_select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, struct timeval* timeout);
void* board_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
int board_munmap(void* address, size_t length);
int board_stat(const char* path, struct stat* info);
// The card reports its own file-system type (FAT, 0x4D44) and capacity.
int board_statfs(const char* path, struct statfs* info);

// System actions.
int board_mount(const char* source, const char* target, const char* fstype,
    unsigned long flags, const char* options);
int board_umount2(const char* target, int flags);  // MNT_DETACH for lazy
// Makes an empty FAT file system on a card device ("/dev/mmcblk0p1").
int board_format(const char* device);
void board_sync();
// Runs a program with an argument vector, never through a shell. With
// `wait` set returns its exit status (or -1); otherwise the child's pid.
// On the simulated board, programs run from the board root.
int board_run(const char* const argv[], bool wait);
int board_reboot();
int board_halt();
