#include "dev_common.h"

#include <linux/spi/spidev.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

int SimQuietDescriptor(int flags)
{
    return eventfd(0, (flags & O_CLOEXEC) ? EFD_CLOEXEC : 0);
}

int SimTextDescriptor(const std::string& text, int flags)
{
    int fd = memfd_create("board-status", (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
    if (fd < 0)
        return -1;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

int SimSpiSettingRequest(unsigned long request, void* argument)
{
    switch (request) {
    case SPI_IOC_WR_MODE:
    case SPI_IOC_WR_LSB_FIRST:
    case SPI_IOC_WR_BITS_PER_WORD:
    case SPI_IOC_WR_MAX_SPEED_HZ:
        return argument ? 0 : -1;
    case SPI_IOC_RD_MODE:
    case SPI_IOC_RD_LSB_FIRST:
        if (!argument)
            return -1;
        *static_cast<std::uint8_t*>(argument) = 0;
        return 0;
    case SPI_IOC_RD_BITS_PER_WORD:
        if (!argument)
            return -1;
        *static_cast<std::uint8_t*>(argument) = 8;
        return 0;
    case SPI_IOC_RD_MAX_SPEED_HZ:
        if (!argument)
            return -1;
        *static_cast<std::uint32_t*>(argument) = 1000000;
        return 0;
    default:
        return -2;
    }
}
