// Stand-ins for the sim backend's device registry, linked after zv_board so
// that they are used only where the backend does not provide it. Tests never
// rely on what the stand-ins do.
#include "sim_device.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

ssize_t SimDevice::read(int fd, void* buffer, size_t size)
{
    return ::read(fd, buffer, size);
}

ssize_t SimDevice::write(int fd, const void* buffer, size_t size)
{
    return ::write(fd, buffer, size);
}

int SimDevice::ioctl(int, unsigned long, void*)
{
    errno = ENOTTY;
    return -1;
}

void* SimDevice::mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    return ::mmap(address, length, protection, flags, fd, offset);
}

void SimRegisterDevice(const std::string&, std::shared_ptr<SimDevice>) {}
