// Device models of the simulated display: the frame buffers "/dev/fb0"
// (LCD), "/dev/fb1" (TV), "/dev/fb2" and the scaler "/dev/zv_pp".
//
// Thread contract: stateless apart from the shared display state, which
// every call reaches under its lock; any thread of any process.
#pragma once

#include "sim_device.h"

class SimFbDevice : public SimDevice {
public:
    explicit SimFbDevice(int index) : m_index(index) {}
    // The descriptor is the file holding the graphics plane.
    int open(const std::string& path, int flags) override;
    ssize_t read(int fd, void* buffer, size_t size) override;
    ssize_t write(int fd, const void* buffer, size_t size) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) override;

private:
    int m_index;
};

class SimPpDevice : public SimDevice {
public:
    // The descriptor is an eventfd: the scaler has no data to read.
    int open(const std::string& path, int flags) override;
    ssize_t read(int fd, void* buffer, size_t size) override;
    ssize_t write(int fd, const void* buffer, size_t size) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) override;
};

// Registers the display's device models in this process.
void SimDisplayRegisterDevices();
