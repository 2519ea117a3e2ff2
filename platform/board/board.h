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
#include <sys/time.h>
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
// Flushes one file to the storage (fsync). On the simulated board the card
// keeps what was flushed across a power cut (a plain fsync() counts too).
int board_fsync(int fd);
// Runs a program with an argument vector, never through a shell. With
// `wait` set returns its exit status (or -1); otherwise the child's pid.
// On the simulated board, programs run from the board root.
int board_run(const char* const argv[], bool wait);
int board_reboot();
int board_halt();

// Requests whose argument is a plain number (I2C_SLAVE 0x2F, a GPIO line
// for free and input) pass it here instead of a pointer.
int board_ioctl_value(int fd, unsigned long request, unsigned long value);

// The board's wall clock. On the board it is the system clock; on the
// simulated board it is the host clock plus the board's own offset, so
// setting it never changes the host's clock. The board keeps local time in
// its clock (no time zone of its own), and product code converts with the
// C library (localtime_r, mktime) as usual.
time_t board_time();
int board_gettimeofday(struct timeval* now);
// Sets the system clock (the recorder's "set the system time").
int board_settimeofday(const struct timeval* now);
// The board's monotonic clock in milliseconds since boot (CLOCK_MONOTONIC).
// On the simulated board it is the host's plus the board's uptime offset
// (boardsim --uptime), so that a board can run as if booted weeks ago.
long long board_uptime_ms();

// IPv4 address (dotted text) of the peer at the other end of the board's
// link, which takes the sub-recording transfer on TCP port 2222. On the
// board a fixed private address; on the simulated board a loopback address
// of the board's own (127.x.y.z from its id), so two boards never meet.
const char* board_link_peer_address();
