// The USB camera's extension unit: registration, version, firmware
// download and the module's restart.
#include "board.h"
#include "board_uvc.h"
#include "sim_state.h"
#include "temp_board.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The entity identifier that controls are registered under. The registration test flips one bit of
// it and expects the add to be refused.
const std::uint8_t kGuid[16] = {0x6E, 0x7E, 0xC2, 0x16, 0xD9, 0xB3, 0x4B, 0x3C, 0x80, 0x9D, 0x5C, 0xD0, 0x36, 0xEF, 0x40, 0x5B};

// Computes CRC-16 with polynomial 0x1021, starting at 0. Each byte is XORed into the high byte,
// then shifted out bit by bit, applying the polynomial whenever the top bit was set. Empty data
// gives 0.
std::uint16_t Crc16Xmodem(const std::vector<std::uint8_t>& data)
{
    std::uint16_t crc = 0;
    for (std::uint8_t byte : data) {
        // The shift happens in int, and the cast keeps the low 16 bits, which is where the byte
        // lands.
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

class Uvc : public testing::Test {
protected:
    // Sends one SET_CUR-style control to unit 5 through the caller's buffer and returns
    // board_ioctl's result, which is 0 on success here.
    int Set(int fd, int selector, std::uint8_t* data, int size)
    {
        BoardUvcControl control {5, static_cast<std::uint8_t>(selector), static_cast<std::uint16_t>(size), data};
        return board_ioctl(fd, BOARD_UVCIOC_CTRL_SET, &control);
    }
    // Drives the download sequence: a block with the image size in its first 4 bytes, then a block
    // with the CRC in its first 2, then the image in 64-byte blocks, all on selector 14. A
    // 200-byte image takes 4 data blocks (the last holds 8 bytes), so 6 sets in all. A failed
    // ASSERT ends only this helper, and the calling test goes on.
    void Download(int fd, const std::vector<std::uint8_t>& image, std::uint16_t crc)
    {
        std::uint8_t block[64] = {};
        std::uint32_t size = static_cast<std::uint32_t>(image.size());
        std::memcpy(block, &size, 4);
        ASSERT_EQ(Set(fd, 14, block, 64), 0);
        // Clears the size bytes so the CRC block carries nothing but the CRC.
        std::memset(block, 0, sizeof block);
        std::memcpy(block, &crc, 2);
        ASSERT_EQ(Set(fd, 14, block, 64), 0);
        for (size_t at = 0; at < image.size(); at += 64) {
            // The last block's unused bytes are 0xFF. The CRC is taken over the image alone, not
            // the padding.
            std::memset(block, 0xFF, sizeof block);
            std::memcpy(block, image.data() + at, std::min<size_t>(64, image.size() - at));
            ASSERT_EQ(Set(fd, 14, block, 64), 0);
        }
    }

    zvtest::TempBoardRoot m_root;
};

// Before configuration the device cannot be opened. Afterwards the second path can be stat'ed, the
// first opened, and an unconfigured path still fails.
TEST_F(Uvc, AbsentUnlessConfigured)
{
    EXPECT_EQ(board_open("/dev/video1", O_RDONLY), -1);
    SimUvcConfigure(true, "/dev/video1", "/dev/video9");
    struct stat info {};
    EXPECT_EQ(board_stat("/dev/video9", &info), 0);
    int fd = board_open("/dev/video1", O_RDONLY);
    EXPECT_GE(fd, 0);
    board_close(fd);
    EXPECT_EQ(board_open("/dev/video7", O_RDONLY), -1);
}

TEST_F(Uvc, RegistersControlsAndReportsItsVersion)
{
    SimUvcConfigure(true);
    SimUvcSetFirmwareVersion(0x010203);
    int fd = board_open("/dev/video1", O_RDONLY);
    ASSERT_GE(fd, 0);
    BoardUvcControlInfo info {};
    std::memcpy(info.entity, kGuid, 16);
    info.selector = 8;
    info.size = 4;
    info.flags = BOARD_UVC_CONTROL_SET_CUR | BOARD_UVC_CONTROL_GET_CUR;
    EXPECT_EQ(board_ioctl(fd, BOARD_UVCIOC_CTRL_ADD, &info), 0);
    BoardUvcControlMapping mapping {};
    std::memcpy(mapping.entity, kGuid, 16);
    mapping.selector = 8;
    mapping.size = 32;
    EXPECT_EQ(board_ioctl(fd, BOARD_UVCIOC_CTRL_MAP, &mapping), 0);
    // With the entity no longer matching, a second add is expected to fail.
    info.entity[0] ^= 1;
    EXPECT_EQ(board_ioctl(fd, BOARD_UVCIOC_CTRL_ADD, &info), -1);

    std::uint8_t version[4] = {};
    BoardUvcControl get {5, 8, 4, version};
    // Version 0x010203 comes back low byte first: byte 0 is 3, byte 1 is 2, byte 2 is 1.
    ASSERT_EQ(board_ioctl(fd, BOARD_UVCIOC_CTRL_GET, &get), 0);
    EXPECT_EQ(version[2], 1);  // major, bits 23..16
    EXPECT_EQ(version[1], 2);
    EXPECT_EQ(version[0], 3);
    BoardUvcControl wrongUnit {4, 8, 4, version};
    EXPECT_EQ(board_ioctl(fd, BOARD_UVCIOC_CTRL_GET, &wrongUnit), -1);
    // Selector 1 is expected to refuse a GET.
    BoardUvcControl setOnly {5, 1, 4, version};
    EXPECT_EQ(board_ioctl(fd, BOARD_UVCIOC_CTRL_GET, &setOnly), -1);
    board_close(fd);
}

// A CRC off by one bit leaves the download count at 0 and the version unchanged. The right CRC is
// taken and bumps the version from 0x010203 to 0x010204. The device then refuses opens with
// ENODEV.
TEST_F(Uvc, FirmwareWithTheRightCrcIsTakenAndTheModuleRestarts)
{
    SimUvcConfigure(true);
    SimUvcSetFirmwareVersion(0x010203);
    std::vector<std::uint8_t> image(200);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7);
    int fd = board_open("/dev/video1", O_RDONLY);
    ASSERT_GE(fd, 0);
    Download(fd, image, static_cast<std::uint16_t>(Crc16Xmodem(image) ^ 1));
    EXPECT_EQ(SimUvcDownloads(), 0);
    EXPECT_EQ(SimUvcFirmwareVersion(), 0x010203u);
    Download(fd, image, Crc16Xmodem(image));
    EXPECT_EQ(SimUvcDownloads(), 1);
    EXPECT_EQ(SimUvcFirmwareVersion(), 0x010204u);
    board_close(fd);
    EXPECT_EQ(board_open("/dev/video1", O_RDONLY), -1);  // restarting
    EXPECT_EQ(errno, ENODEV);
}

}  // namespace
