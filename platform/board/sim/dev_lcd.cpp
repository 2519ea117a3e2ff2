// "/dev/spidev1.0": the LCD panel's controller. One-byte commands of the
// MIPI display command set switch the display and its sleep mode; they may
// come as plain writes or as SPI transfers.
#include "dev_models.h"
#include "dev_common.h"
#include "sim_state_block.h"

#include <linux/spi/spidev.h>

#include <cerrno>
#include <cstdint>

namespace {

void Command(std::uint8_t command)
{
    SimStateBlock& b = SimBlock();
    switch (command) {
    case 0x28: b.lcdDisplayOn = 0; break;
    case 0x29: b.lcdDisplayOn = 1; break;
    case 0x10: b.lcdSleeping = 1; break;
    case 0x11: b.lcdSleeping = 0; break;
    default: break;
    }
}

class LcdPanelDevice : public SimDevice {
public:
    int open(const std::string&, int flags) override { return SimQuietDescriptor(flags); }

    ssize_t write(int, const void* buffer, size_t size) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (size > 0)
            Command(bytes[0]);  // parameters of a command follow it; none used here
        return static_cast<ssize_t>(size);
    }

    ssize_t read(int, void* buffer, size_t size) override
    {
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = 0;
        return static_cast<ssize_t>(size);
    }

    int ioctl(int, unsigned long request, void* argument) override
    {
        if (request != SPI_IOC_MESSAGE(1)) {
            errno = ENOTTY;
            return -1;
        }
        if (!argument) {
            errno = EFAULT;
            return -1;
        }
        auto* transfer = static_cast<spi_ioc_transfer*>(argument);
        if (transfer->len > 0 && transfer->tx_buf)
            Command(*reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(transfer->tx_buf)));
        return static_cast<int>(transfer->len);
    }
};

}  // namespace

std::shared_ptr<SimDevice> SimMakeLcdPanelDevice()
{
    return std::make_shared<LcdPanelDevice>();
}
