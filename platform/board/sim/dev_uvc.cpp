// The external USB camera's vendor extension unit (unit 5) on its video
// devices, present only when the board configuration has such a camera.
// It takes firmware the way the module does: a 64-byte block with the
// image size, one with its CRC-16/XMODEM, then the image in 64-byte blocks
// (the last padded with 0xFF) through selector 14. A complete image with
// the right CRC raises the firmware version, and the module restarts: its
// devices cannot be opened for a few seconds.
#include "board_uvc.h"
#include "dev_common.h"
#include "dev_models.h"
#include "sim_state.h"
#include "sim_state_block.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Get and set requests must name unit 5 and a selector from 1 to kSelectors; only selector 14
// carries a kBlock-byte payload, every other selector 4 bytes.
constexpr std::uint8_t kUnit = 5;
constexpr std::uint8_t kGuid[16] = {0x6E, 0x7E, 0xC2, 0x16, 0xD9, 0xB3, 0x4B, 0x3C, 0x80, 0x9D, 0x5C, 0xD0, 0x36, 0xEF, 0x40, 0x5B};
constexpr int kSelectors = 16;
constexpr int kFirmwareVersion = 8;
constexpr int kCert = 15;
constexpr int kLinuxFirmware = 14;
constexpr int kBlock = 64;

// Progress of one firmware transfer: Size expects the size block, Crc the checksum block, Data the
// image blocks until at least size bytes have arrived.
struct Download {
    enum Stage { Size, Crc, Data } stage = Size;
    std::uint32_t size = 0;
    std::uint16_t crc = 0;
    std::vector<std::uint8_t> image;
};

// Bitwise and most significant bit first, starting from 0 with no final XOR; each byte is folded
// into the high byte before eight shift steps.
std::uint16_t Crc16Xmodem(const std::uint8_t* data, size_t size)
{
    std::uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

// Little-endian; the top byte is widened to uint32 before the 24-bit shift because an int holding
// a byte of 0x80 or more would shift into its sign bit.
std::uint32_t Le32(const std::uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

int Fail(int error)
{
    errno = error;
    return -1;
}

class UvcDevice : public SimDevice {
public:
    // Unknown paths fail with ENOENT; until the restart window after a good download ends, every
    // open fails with ENODEV. A new descriptor starts a fresh download in the Size stage.
    int open(const std::string& path, int flags) override
    {
        SimStateBlock& b = SimBlock();
        if (!SimUvcHasDevice(path))
            return Fail(ENOENT);
        if (SimMonotonicMs() < b.uvcOfflineUntilMs)
            return Fail(ENODEV);  // the module is restarting
        int fd = SimQuietDescriptor(flags);
        if (fd >= 0)
            m_downloads.set(fd, {});
        return fd;
    }

    void close(int fd) override { m_downloads.erase(fd); }

    int ioctl(int fd, unsigned long request, void* argument) override
    {
        // The argument is checked before the request, so even an unknown request with a null
        // argument gets EFAULT.
        if (!argument)
            return Fail(EFAULT);
        // Adding or mapping a control only checks the GUID and selector; nothing is recorded.
        if (request == BOARD_UVCIOC_CTRL_ADD) {
            auto* info = static_cast<BoardUvcControlInfo*>(argument);
            if (std::memcmp(info->entity, kGuid, 16) != 0 || info->selector < 1 || info->selector > kSelectors)
                return Fail(ENOENT);
            return 0;
        }
        if (request == BOARD_UVCIOC_CTRL_MAP) {
            auto* mapping = static_cast<BoardUvcControlMapping*>(argument);
            if (std::memcmp(mapping->entity, kGuid, 16) != 0 || mapping->selector < 1 || mapping->selector > kSelectors)
                return Fail(ENOENT);
            return 0;
        }
        if (request != BOARD_UVCIOC_CTRL_GET && request != BOARD_UVCIOC_CTRL_SET)
            return Fail(ENOTTY);
        auto* control = static_cast<BoardUvcControl*>(argument);
        // The payload size must match exactly; for example a 4-byte request on selector 14 fails
        // with EINVAL.
        int size = control->selector == kLinuxFirmware ? kBlock : 4;
        if (control->unit != kUnit || control->selector < 1 || control->selector > kSelectors || control->size != size)
            return Fail(EINVAL);
        if (!control->data)
            return Fail(EFAULT);
        if (request == BOARD_UVCIOC_CTRL_GET) {
            if (control->selector != kFirmwareVersion && control->selector != kCert)
                return Fail(EINVAL);  // set-only control
            // Only selectors 8 and 15 can be read, and 15 always reads 0; the value is written
            // little-endian into the four data bytes.
            std::uint32_t value = control->selector == kFirmwareVersion ? SimBlock().uvcVersion.load() : 0;
            for (int i = 0; i < 4; ++i)
                control->data[i] = static_cast<std::uint8_t>(value >> (8 * i));
            return 0;
        }
        // A set on any other valid selector succeeds without effect.
        if (control->selector == kLinuxFirmware)
            m_downloads.with(fd, [&](Download& download) { Receive(download, control->data); });
        return 0;
    }

private:
    static void Receive(Download& download, const std::uint8_t* block)
    {
        switch (download.stage) {
        case Download::Size:
            download.size = Le32(block);
            download.image.clear();
            // A size of 0 leaves the stage at Size, so the next block is taken as a size again.
            download.stage = download.size ? Download::Crc : Download::Size;
            return;
        case Download::Crc:
            download.crc = static_cast<std::uint16_t>(Le32(block));
            download.stage = Download::Data;
            return;
        case Download::Data:
            // Blocks are appended whole, padding included, but the CRC covers only the first size
            // bytes: for size 100, two blocks give 128 bytes and the check runs over 100.
            download.image.insert(download.image.end(), block, block + kBlock);
            if (download.image.size() < download.size)
                return;
            if (Crc16Xmodem(download.image.data(), download.size) == download.crc) {
                SimStateBlock& b = SimBlock();
                ++b.uvcVersion;  // the new image carries the next patch level
                ++b.uvcDownloads;
                b.uvcOfflineUntilMs = SimMonotonicMs() + kSimUvcRestartMs;
            }
            // Whether or not the CRC matched, the descriptor starts over at the Size stage.
            download = Download();
            return;
        }
    }

    // Keyed by descriptor, so transfers on separate descriptors never mix; close drops the entry.
    SimPerDescriptor<Download> m_downloads;
};

}  // namespace

std::shared_ptr<SimDevice> SimMakeUvcDevice()
{
    return std::make_shared<UvcDevice>();
}
