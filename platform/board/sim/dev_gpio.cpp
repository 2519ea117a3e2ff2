// "/dev/ZV_GPIO_Module": the board's GPIO driver. Lines 0..206; levels are
// the board's (shared by all its processes); which lines a descriptor has
// requested is the descriptor's own.
#include "dev_models.h"
#include "dev_common.h"
#include "sim_state_block.h"

#include <bitset>
#include <cerrno>
#include <cstdint>

namespace {

constexpr unsigned long kRequest = 0x40244780;
constexpr unsigned long kFree = 0x4781;
constexpr unsigned long kInput = 0x4782;
constexpr unsigned long kOutput = 0x40084783;
constexpr unsigned long kSet = 0x40084784;
constexpr unsigned long kGet = 0xC0084785;

struct LineValue {
    std::int32_t line;
    std::int32_t value;
};

struct LineRequest {
    std::uint32_t line;
    char name[32];
};

class GpioDevice : public SimDevice {
public:
    int open(const std::string&, int flags) override
    {
        // Each new descriptor starts with no lines requested.
        int fd = SimQuietDescriptor(flags);
        if (fd >= 0)
            m_requested.set(fd, {});
        return fd;
    }

    // Closing forgets only this descriptor's requests. Directions and levels stay in the board's
    // shared block.
    void close(int fd) override { m_requested.erase(fd); }

    int ioctl(int fd, unsigned long request, void* argument) override
    {
        switch (request) {
        case kRequest: {
            if (!argument)
                return Fail(EFAULT);
            auto* record = static_cast<LineRequest*>(argument);
            // The line is unsigned, so a negative number wraps to a large value and is refused
            // here.
            if (record->line >= static_cast<std::uint32_t>(kSimGpioLines))
                return Fail(EINVAL);
            // Requesting a line again is not an error. Because the sets are per descriptor,
            // several descriptors may hold the same line.
            m_requested.with(fd, [&](std::bitset<kSimGpioLines>& lines) { lines.set(record->line); });
            return 0;
        }
        case kFree: {
            // kFree and kInput carry the line number in the argument's pointer value itself, not
            // behind it.
            int line = static_cast<int>(reinterpret_cast<std::uintptr_t>(argument));
            if (!Requested(fd, line))
                return Fail(EINVAL);
            m_requested.with(fd, [&](std::bitset<kSimGpioLines>& lines) { lines.reset(line); });
            return 0;
        }
        case kInput: {
            int line = static_cast<int>(reinterpret_cast<std::uintptr_t>(argument));
            if (!Requested(fd, line))
                return Fail(EINVAL);
            // The direction is board state, so it is shared with every process, whichever
            // descriptor set it.
            SimBlock().gpioDirection[line] = 0;
            return 0;
        }
        case kOutput:
        case kSet: {
            if (!argument)
                return Fail(EFAULT);
            auto* record = static_cast<LineValue*>(argument);
            if (!Requested(fd, record->line))
                return Fail(EINVAL);
            SimStateBlock& b = SimBlock();
            // kOutput makes the line an output and then stores the level. kSet stores it only if
            // the line is already an output; for example, kSet with value 1 on an input line
            // leaves its level as it was.
            if (request == kOutput)
                b.gpioDirection[record->line] = 1;
            // Setting a line that is not an output has no effect, as on the chip.
            if (b.gpioDirection[record->line] == 1)
                b.gpioLevel[record->line] = record->value ? 1 : 0;
            return 0;
        }
        case kGet: {
            if (!argument)
                return Fail(EFAULT);
            auto* record = static_cast<LineValue*>(argument);
            if (!Requested(fd, record->line))
                return Fail(EINVAL);
            // kGet returns the stored level whatever the direction, so an input line reads as the
            // last level stored for it.
            record->value = SimBlock().gpioLevel[record->line];
            return 0;
        }
        default:
            return Fail(ENOTTY);
        }
    }

private:
    static int Fail(int error)
    {
        errno = error;
        return -1;
    }

    bool Requested(int fd, int line)
    {
        // The range is checked first because std::bitset::test throws for a position outside the
        // set.
        if (line < 0 || line >= kSimGpioLines)
            return false;
        // The map's operator[] gives an unknown descriptor an empty set, so it reads as having
        // requested nothing.
        return m_requested.with(fd, [&](std::bitset<kSimGpioLines>& lines) { return lines.test(line); });
    }

    SimPerDescriptor<std::bitset<kSimGpioLines>> m_requested;
};

}  // namespace

std::shared_ptr<SimDevice> SimMakeGpioDevice()
{
    return std::make_shared<GpioDevice>();
}
