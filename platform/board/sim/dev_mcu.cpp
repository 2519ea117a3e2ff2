// "/dev/i2c-0": the power-management MCU at slave address 0x2F.
// A read is a one-byte write of the register number, then one-byte reads;
// a command is a three-byte frame (register, value, register XOR value).
// Frames with a wrong check byte are ignored, as the MCU does.
#include "dev_models.h"
#include "dev_common.h"
#include "sim_state.h"
#include "sim_state_block.h"

#include <cerrno>
#include <cstdint>

namespace {

constexpr unsigned long kI2cSlave = 0x0703;
constexpr unsigned long kI2cSlaveForce = 0x0706;
constexpr int kMcuAddress = 0x2F;

struct Link {
    int address = -1;
    int pointer = 0;
};

class McuDevice : public SimDevice {
public:
    int open(const std::string&, int flags) override
    {
        int fd = SimQuietDescriptor(flags);
        if (fd >= 0)
            m_links.set(fd, {});
        return fd;
    }

    void close(int fd) override { m_links.erase(fd); }

    int ioctl(int fd, unsigned long request, void* argument) override
    {
        if (request != kI2cSlave && request != kI2cSlaveForce) {
            errno = ENOTTY;
            return -1;
        }
        long address = static_cast<long>(reinterpret_cast<std::uintptr_t>(argument));
        if (address < 0 || address > 0x7F) {
            errno = EINVAL;
            return -1;
        }
        m_links.with(fd, [&](Link& link) { link.address = static_cast<int>(address); });
        return 0;
    }

    ssize_t write(int fd, const void* buffer, size_t size) override
    {
        Link link = m_links.get(fd);
        if (link.address != kMcuAddress) {
            errno = ENXIO;  // nobody acknowledges that address
            return -1;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (size == 1) {
            m_links.with(fd, [&](Link& l) { l.pointer = bytes[0]; });
            return 1;
        }
        if (size == 3 && (bytes[0] ^ bytes[1]) == bytes[2])
            Command(bytes[0], bytes[1]);
        return static_cast<ssize_t>(size);
    }

    ssize_t read(int fd, void* buffer, size_t size) override
    {
        Link link = m_links.get(fd);
        if (link.address != kMcuAddress) {
            errno = ENXIO;
            return -1;
        }
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        for (size_t i = 0; i < size; ++i) {
            int reg = link.pointer + static_cast<int>(i);
            bytes[i] = reg < kSimMcuRegisters ? static_cast<std::uint8_t>(SimBlock().mcuReg[reg]) : 0xFF;
        }
        return static_cast<ssize_t>(size);
    }

private:
    static void Command(int reg, int value)
    {
        SimStateBlock& b = SimBlock();
        switch (reg) {
        case 4:  // watchdog: the CPU is reset unless written again in time
            b.watchdogDeadlineMs = value ? SimMonotonicMs() + value * 1000LL : 0;
            break;
        case 5:
            if (value == 1)
                SimRequestPower(SimPowerMcuReset);
            break;
        case 6:
            b.mcuReg[6] = value;
            if (value != 0)
                SimRequestPower(SimPowerMcuOff);
            break;
        case 7:
        case 8:
            b.mcuReg[reg] = value;
            break;
        default:
            break;  // registers 0..3 are read-only; unknown commands are dropped
        }
    }

    SimPerDescriptor<Link> m_links;
};

}  // namespace

std::shared_ptr<SimDevice> SimMakeMcuDevice()
{
    return std::make_shared<McuDevice>();
}
