// The G-sensor on SPI: identification, programming and axis reads, the way
// the accelerometer driver transfers.
#include "board.h"
#include "sim_state.h"
#include "temp_board.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

class Accel : public testing::Test {
protected:
    void Open(SimAccelChip chip)
    {
        SimSetAccelChip(chip);
        m_fd = board_open("/dev/spidev0.0", O_RDWR);
        ASSERT_GE(m_fd, 0);
    }
    void TearDown() override
    {
        if (m_fd >= 0)
            board_close(m_fd);
    }
    // One full-duplex transfer with one buffer for both directions.
    void Transfer(std::uint8_t* buffer, unsigned length)
    {
        spi_ioc_transfer transfer {};
        transfer.tx_buf = reinterpret_cast<std::uintptr_t>(buffer);
        transfer.rx_buf = reinterpret_cast<std::uintptr_t>(buffer);
        transfer.len = length;
        ASSERT_EQ(board_ioctl(m_fd, 0x40206B00, &transfer), static_cast<int>(length));
    }
    std::uint8_t ReadRegister(int reg)
    {
        std::uint8_t buffer[2] = {static_cast<std::uint8_t>(reg | 0x80), 0};
        Transfer(buffer, 2);
        return buffer[1];
    }
    void WriteRegister(int reg, int value)
    {
        std::uint8_t buffer[2] = {static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)};
        Transfer(buffer, 2);
    }
    // Axis read: 0x82/0x84/0x86 then two bytes; returns the 10-bit value
    // sign-extended and whether the new-data bit was set.
    int ReadAxis(int axis, bool* fresh)
    {
        std::uint8_t buffer[3] = {static_cast<std::uint8_t>(0x82 + 2 * axis), 0, 0};
        Transfer(buffer, 3);
        *fresh = buffer[1] & 1;
        int raw = (buffer[1] >> 6) | (buffer[2] << 2);
        return raw >= 512 ? raw - 1024 : raw;
    }

    zvtest::TempBoardRoot m_root;
    int m_fd = -1;
};

TEST_F(Accel, Bma250IdentifiesItselfAndReadsGravityWithNewDataBits)
{
    Open(SimAccelBma250);
    std::uint8_t id[3] = {0x80, 0, 0};
    Transfer(id, 3);
    EXPECT_EQ(id[1], 0x03);
    std::uint8_t bits = 0;
    EXPECT_EQ(board_ioctl(m_fd, SPI_IOC_RD_BITS_PER_WORD, &bits), 0);  // the board's settings stay
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(board_ioctl(m_fd, 0x1234, &bits), -1);
    WriteRegister(0x14, 0xB6);
    WriteRegister(0x0F, 0x03);
    WriteRegister(0x10, 0x08);  // 7.81 Hz bandwidth: a new sample every 64 ms
    EXPECT_EQ(ReadRegister(0x0F), 0x03);
    EXPECT_EQ(ReadRegister(0x10), 0x08);

    bool fresh = false;
    long long now = 5000003;  // the chip's clock, held by the test
    SimSetTestClockMs(now);
    int z = ReadAxis(2, &fresh);
    EXPECT_TRUE(fresh);
    EXPECT_NEAR(z, 256, 8);  // 1 g at +-2 g
    SimSetTestClockMs(now += 40);
    ReadAxis(2, &fresh);
    EXPECT_FALSE(fresh);  // same sample again
    int x = ReadAxis(0, &fresh);
    EXPECT_TRUE(fresh);
    EXPECT_NEAR(x, 0, 8);
    SimSetTestClockMs(now += 70);
    ReadAxis(2, &fresh);
    EXPECT_TRUE(fresh) << "the next sample";

    WriteRegister(0x0F, 0x05);  // +-4 g halves the counts
    SimSetTestClockMs(now += 70);
    EXPECT_NEAR(ReadAxis(2, &fresh), 128, 6);
    SimSetTestClockMs(0);
    WriteRegister(0x14, 0xB6);  // soft reset restores +-2 g
    EXPECT_EQ(ReadRegister(0x0F), 0x03);
}

TEST_F(Accel, ShocksShowOnTheirAxis)
{
    Open(SimAccelBma250F9);
    EXPECT_EQ(ReadRegister(0x00), 0xF9);
    long long now = 7000011;
    SimSetTestClockMs(now);
    SimMotionShock(1.5, 1);
    SimSetTestClockMs(now + 60);
    bool fresh = false;
    EXPECT_GT(ReadAxis(1, &fresh), 300);  // 1.5 g, clipped at 2 g
    SimSetTestClockMs(now + 200);
    EXPECT_LT(ReadAxis(1, &fresh), 60) << "and is over after 150 ms";
    SimSetTestClockMs(0);
}

TEST_F(Accel, Bma150KeepsItsReservedBitsAndAnAbsentChipReadsZero)
{
    Open(SimAccelBma150);
    EXPECT_EQ(ReadRegister(0x00) & 3, 2);
    EXPECT_EQ(ReadRegister(0x14) & 0xE0, 0xA0);
    board_close(m_fd);
    Open(SimAccelNone);
    EXPECT_EQ(ReadRegister(0x00), 0);
}

}  // namespace
