// Stand-ins for the sim backend's device registry and board state, linked
// after zv_board so that they are used only where the backend does not
// provide these functions. Tests never rely on what they return.
#include "sim_device.h"
#include "sim_state.h"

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

int SimGpioLevel(int line)
{
    return line >= 0 && line <= 206 ? 1 : -1;
}

void SimGpioDriveInput(int, int) {}
bool SimLcdPanelOn() { return true; }
bool SimPowerOn() { return true; }
void SimInjectKey(int, int) {}
void SimInjectTouch(int, int, bool) {}
