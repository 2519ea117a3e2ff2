// How the simulated board's device files are modelled. Each device model
// answers for one or more board paths; the sim backend's board_open looks
// the path up and lets the model open it. Every descriptor a model returns
// is a real one (eventfd, pipe, pty, memfd, regular file) so that
// board_poll/board_select and close work on it unchanged; the backend
// remembers which model owns which descriptor and passes it the ioctl,
// read, write and mmap calls made on it.
//
// Thread contract: models are called from any thread of any process of the
// board; state shared between processes lives in files under the board root
// (see sim_state.h), never in a model's memory alone.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

class SimDevice {
public:
    virtual ~SimDevice() = default;
    // Opens the device; returns a real descriptor or -1 with errno set.
    virtual int open(const std::string& path, int flags) = 0;
    // Called before the descriptor is closed.
    virtual void close(int fd) { (void)fd; }
    // Defaults forward to the real descriptor.
    virtual ssize_t read(int fd, void* buffer, size_t size);
    virtual ssize_t write(int fd, const void* buffer, size_t size);
    // Default: -1 with errno ENOTTY.
    virtual int ioctl(int fd, unsigned long request, void* argument);
    // Default: mmap of the real descriptor.
    virtual void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
};

// Makes `model` answer for `path` (an exact board path such as "/dev/fb0",
// or a prefix ending in '*' such as "/proc/sys/vm/*") in this process.
// Later registrations for the same path replace earlier ones.
void SimRegisterDevice(const std::string& path, std::shared_ptr<SimDevice> model);
