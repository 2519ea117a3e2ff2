// The Bosch driver against a scripted chip (identification, programming,
// conversion of the axis registers) and against the simulated board's
// BMA250 and BMA150; the G-sensor task on the simulated board, where a
// shock becomes an event.
#include "app_blackbox.h"
#include "board.h"
#include "dev_models.h"
#include "dvr_config.h"
#include "dvr_gsensor.h"
#include "dvr_message.h"
#include "gsensor_drv.h"
#include "hvbbsetup.h"
#include "sim_device.h"
#include "sim_state.h"
#include "standin.h"
#include "temp_board.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/eventfd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A chip whose registers the test sets; it logs every register written and
// sets an axis' new-data bit only where the test says.
class ScriptedChip : public SimDevice {
public:
    // 64 registers; the read address is masked with 0x3F, so a burst read wraps past 0x3F back to
    // 0x00.
    std::uint8_t reg[0x40] = {};
    // One (register, value) pair per write transfer, in the order the driver sent them.
    std::vector<std::pair<int, int>> writes;
    std::vector<int> transferLengths;

    // An eventfd gives board_open a real descriptor that board_close can close.
    int open(const std::string&, int) override { return eventfd(0, EFD_CLOEXEC); }
    // Only one-transfer SPI requests are accepted; any other request returns -1. Bit 7 of byte 0
    // selects a read, which fills the reply from consecutive registers starting at the address. A
    // write logs only the second byte.
    int ioctl(int, unsigned long request, void* argument) override
    {
        if (request != SPI_IOC_MESSAGE(1))
            return -1;
        auto* t = static_cast<spi_ioc_transfer*>(argument);
        auto* tx = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(t->tx_buf));
        auto* rx = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(t->rx_buf));
        transferLengths.push_back(static_cast<int>(t->len));
        std::uint8_t first = tx[0];
        if (first & 0x80) {
            for (unsigned i = 1; i < t->len; ++i)
                rx[i] = reg[((first & 0x3F) + i - 1) & 0x3F];
        } else {
            writes.emplace_back(first, tx[1]);
        }
        return static_cast<int>(t->len);
    }
    // Axis `axis` holds the 10-bit `raw` value, with or without new data.
    void axis(int axis, unsigned raw, bool fresh)
    {
        // Packs `raw` the way read_xyz unpacks it. For example, raw 0x1FF with fresh data puts
        // 0xC1 in the low register and 0x7F in the next.
        reg[0x02 + 2 * axis] = static_cast<std::uint8_t>(((raw & 3) << 6) | (fresh ? 1 : 0));
        reg[0x03 + 2 * axis] = static_cast<std::uint8_t>(raw >> 2);
    }
};

class BoschDriver : public testing::Test {
protected:
    // The scripted chip takes the simulated chip's place at the SPI path before the driver opens
    // it. TearDown puts the board's accelerometer back so that later tests find it.
    void SetUp() override
    {
        m_chip = std::make_shared<ScriptedChip>();
        SimRegisterDevice("/dev/spidev0.0", m_chip);
        BOSCH_motion_forget();
        virtual_drv_select();
        m_fd = board_open("/dev/spidev0.0", O_RDWR);
        ASSERT_GE(m_fd, 0);
    }
    void TearDown() override
    {
        board_close(m_fd);
        SimRegisterDevice("/dev/spidev0.0", SimMakeAccelDevice());
        BOSCH_motion_forget();
    }
    // stdout is captured because enable prints the id line, and some tests look for text in it.
    std::string Enable()
    {
        testing::internal::CaptureStdout();
        cur_gsensor_drv->enable(m_fd);
        return testing::internal::GetCapturedStdout();
    }
    zvtest::TempBoardRoot m_root;
    std::shared_ptr<ScriptedChip> m_chip;
    int m_fd = -1;
};

TEST_F(BoschDriver, TheChipIdChoosesTheProgramming)
{
    using Writes = std::vector<std::pair<int, int>>;
    const Writes bma250 = {{0x14, 0xB6}, {0x0F, 0x03}, {0x10, 0x0F}};
    struct Case {
        int id;
        int upper14;  // register 0x14 as the chip holds it
        Writes writes;
        int chipId;
    };
    // For the ids with low bits 2, register 0x14 keeps its top three bits: 0xA6 & 0xE0 = 0xA0,
    // which with 0x02 gives 0xA2, and 0x5F gives 0x42. Unknown ids 0x00 and 0x51 get no writes,
    // and chipId keeps the id read.
    const Case cases[] = {
        {0x03, 0, bma250, 0x03},
        {0xF9, 0, bma250, 0xF9},
        {0x02, 0xA6, {{0x0A, 0x40}, {0x14, 0xA2}, {0x15, 0x81}}, 2},  // bits 7..5 of 0x14 kept
        {0x06, 0x5F, {{0x0A, 0x40}, {0x14, 0x42}, {0x15, 0x81}}, 2},
        {0x00, 0, {}, 0x00},
        {0x51, 0, {}, 0x51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chip id " << std::hex << c.id);
        // Each case starts from no known chip, so the previous case's chipId cannot carry over.
        BOSCH_motion_forget();
        m_chip->writes.clear();
        m_chip->reg[0x00] = static_cast<std::uint8_t>(c.id);
        // The revision is fixed at 0x12 so the printed id line always ends in "REV = 12".
        m_chip->reg[0x01] = 0x12;
        m_chip->reg[0x14] = static_cast<std::uint8_t>(c.upper14);
        std::string printed = Enable();
        char idLine[64];
        std::snprintf(idLine, sizeof idLine, "BOSCH: ID = %02X, REV = 12", c.id);
        EXPECT_NE(printed.find(idLine), std::string::npos) << printed;
        EXPECT_EQ(m_chip->writes, c.writes);
        EXPECT_EQ(cur_gsensor_drv->chipId, c.chipId);
        // The first transfer of enable is the id read: one address byte plus two data bytes.
        EXPECT_EQ(m_chip->transferLengths.front(), 3) << "id and revision: one 3-byte transfer";
        m_chip->transferLengths.clear();
    }
}

TEST_F(BoschDriver, AxisRegistersBecomeSignedCountsAndAText)
{
    m_chip->reg[0x00] = 0x03;
    Enable();
    struct Case {
        unsigned raw;
        int value;
    };
    // 0x3FF is -1, and -1 / 4 truncates to 0; 0x003 also gives 0, while 0x3FC is -4 and reads as
    // -1. The extremes 0x200 and 0x1FF give -128 and 127.
    const Case cases[] = {{0x3FF, 0}, {0x200, -128}, {0x1FF, 127}, {0x004, 1}, {0x3FC, -1}, {0x003, 0}, {0x100, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << std::hex << c.raw);
        m_chip->axis(0, c.raw, true);
        // y stays at 0x001, which is 0 after division, so its part of the text is always
        // "+000[0001]".
        m_chip->axis(1, 0x001, true);
        m_chip->axis(2, c.raw, true);
        // Values of 99 show whether read_xyz wrote each output.
        int x = 99, y = 99, z = 99;
        char text[GSENSOR_TEXT_SIZE];
        int length = cur_gsensor_drv->read_xyz(&x, &y, &z, text);
        EXPECT_EQ(x, c.value);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(z, c.value);
        char expected[GSENSOR_TEXT_SIZE];
        std::snprintf(expected, sizeof expected, "x %+04d[%04x] y +000[0001] z %+04d[%04x]", c.value, c.raw, c.value, c.raw);
        EXPECT_STREQ(text, expected);
        EXPECT_EQ(length, static_cast<int>(std::strlen(expected)));
    }
}

TEST_F(BoschDriver, NoReadingUntilEveryAxisReportedThenOldValuesStand)
{
    m_chip->reg[0x00] = 0xF9;
    Enable();
    m_chip->axis(0, 0x040, true);
    m_chip->axis(1, 0x080, true);
    // z has no new data yet, so the read returns 0 and the zeroing of the outputs is visible.
    m_chip->axis(2, 0x100, false);
    int x = 5, y = 5, z = 5;
    char text[GSENSOR_TEXT_SIZE];
    EXPECT_EQ(cur_gsensor_drv->read_xyz(&x, &y, &z, text), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);
    // x's flag is now clear and its register changed, so the driver keeps the earlier 0x040 (16).
    // y's register still has its flag set and gives 0x080 again (32), and z is now fresh (0x100,
    // 64).
    m_chip->axis(0, 0x3C0, false);  // no new data: x keeps 0x040
    m_chip->axis(2, 0x100, true);
    EXPECT_GT(cur_gsensor_drv->read_xyz(&x, &y, &z, text), 0);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 32);
    EXPECT_EQ(z, 64);
}

TEST_F(BoschDriver, AnUnknownChipGivesNoReadings)
{
    m_chip->reg[0x00] = 0x51;
    std::string printed = Enable();
    EXPECT_NE(printed.find("unknown chip id 51"), std::string::npos) << printed;
    for (int axis = 0; axis < 3; ++axis)
        m_chip->axis(axis, 0x1FF, true);
    int x, y, z;
    char text[GSENSOR_TEXT_SIZE];
    EXPECT_EQ(cur_gsensor_drv->read_xyz(&x, &y, &z, text), 0);
}

// The simulated chips at rest: about 1 g (64 counts) on z, little on x/y.
TEST(BoschOnTheSimulatedBoard, BothChipsReadGravity)
{
    for (SimAccelChip chip : {SimAccelBma250, SimAccelBma250F9, SimAccelBma150}) {
        SCOPED_TRACE(chip);
        // Each chip gets its own board root, and the driver state is cleared before and after.
        zvtest::TempBoardRoot root;
        SimSetAccelChip(chip);
        BOSCH_motion_forget();
        virtual_drv_select();
        int fd = board_open("/dev/spidev0.0", O_RDWR);
        ASSERT_GE(fd, 0);
        testing::internal::CaptureStdout();
        cur_gsensor_drv->enable(fd);
        testing::internal::GetCapturedStdout();
        int x = 0, y = 0, z = 0, length = 0;
        char text[GSENSOR_TEXT_SIZE];
        // Polls up to 40 times, 20 ms apart, until every axis has reported new data.
        for (int i = 0; i < 40 && length <= 0; ++i) {
            length = cur_gsensor_drv->read_xyz(&x, &y, &z, text);
            if (length <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_GT(length, 0);
        EXPECT_NEAR(z, 64, 4);
        EXPECT_NEAR(x, 0, 4);
        EXPECT_NEAR(y, 0, 4);
        board_close(fd);
        BOSCH_motion_forget();
    }
}

// The task on the simulated board: a 2 g shock along y is an event with
// the y range the largest.
TEST(GSensorTaskOnTheSimulatedBoard, AShockPostsAnEvent)
{
    zvtest::TempBoardRoot root;
    ASSERT_EQ(SetupInit(), 0);
    SimSetAccelChip(SimAccelBma250);
    BOSCH_motion_forget();
    DvrCfgSetDefaults();
    g_pBbAppInst->dvrMode = 1;
    // The printed trigger level of 80 on each axis comes from sensitivity 5 in driving mode. The
    // checks below use 44 as the threshold, which is 80 * 10 / 18 truncated.
    g_pBbSetupInst->drivingSensitivity = 5;
    g_pBbSetupInst->parkingAutoEnter = 0;
    // With the flag set, the task posts its notice, so the event reaches `main`.
    g_MsgReadyFlag = 1;
    standin::SetResult("BboxAppGetSubStatus", 3);
    DVR_MSG_HANDLE main = DVRMessageCreate(10, 128);
    testing::internal::CaptureStdout();
    ASSERT_EQ(GSensorManageStart(main), 1);
    // The task ignores its first 41 readings (about 2 s, longer on a loaded
    // machine): shock again each second until one is past them.
    unsigned char data[128];
    DvrMsg m{0, data, sizeof data};
    bool received = false;
    // Up to 30 rounds, each a 2 g shock followed by a wait of up to 1 s for a message.
    for (int i = 0; i < 30 && !received; ++i) {
        SimMotionShock(2.0, 1);
        received = DVRMessageReceive(main, &m, 1000);
    }
    GSensorManageStop();
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(received) << printed;
    EXPECT_EQ(m.id, DVR_EVENT);
    // The checks read byte 0 as the event kind (1, the first impact) and bytes 1 and 2 as the x
    // and y ranges.
    EXPECT_EQ(data[0], 1);
    EXPECT_GT(data[2], 44) << "y range over the threshold";
    EXPECT_LT(data[1], 44);
    EXPECT_NE(printed.find("GSensorTask Started"), std::string::npos);
    EXPECT_NE(printed.find("Trigger G x=80 y=80 z=80"), std::string::npos);
    DVRMessageDestroy(main);
    // Global flags and set results are reset so later tests do not inherit them.
    g_MsgReadyFlag = 0;
    standin::ResetResults();
    SetupExit();
    SetupRemoveShared();
    BOSCH_motion_forget();
}

}  // namespace
