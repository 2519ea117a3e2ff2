// The world's feeds as product code reads them: NMEA on the GPS port with
// the recorder's line settings, input event records on the event pipes.
#include "board.h"
#include "gps_receiver.h"
#include "install.h"
#include "sim_state.h"
#include "temp_board.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The recorder's serial settings: 9600 8N1, receiver on, modem lines
// ignored, raw, reads return at once.
void ApplyGpsLineSettings(int fd)
{
    termios settings {};
    settings.c_cflag = B9600 | CS8 | CLOCAL | CREAD;
    settings.c_iflag = IGNPAR;
    settings.c_oflag = 0;
    settings.c_lflag = 0;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ASSERT_EQ(tcflush(fd, TCIFLUSH), 0);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &settings), 0);
}

std::string ReadAvailable(int fd)
{
    std::string text;
    char buffer[256];
    pollfd wait {fd, POLLIN, 0};
    while (board_poll(&wait, 1, 200) > 0) {
        ssize_t n = board_read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

class Feeds : public testing::Test {
protected:
    zvtest::TempBoardRoot m_root;
};

TEST_F(Feeds, GpsPortCarriesRmcAndGsaEachSecond)
{
    EXPECT_EQ(board_open("/dev/ttyAMA1", O_RDWR | O_NOCTTY), -1);  // no receiver yet
    GpsReceiver receiver;
    ASSERT_TRUE(receiver.open(false));
    int fd = board_open("/dev/ttyAMA1", O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ApplyGpsLineSettings(fd);

    // 2013-12-31 23:30:00 UTC.
    std::string sent = receiver.tick(1388532600);
    std::string got = ReadAvailable(fd);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(got.rfind("$GPRMC,233000.00,A,", 0), 0u) << got;
    EXPECT_NE(got.find(",311213,"), std::string::npos);
    EXPECT_NE(got.find("\r\n$GPGSA,A,3,"), std::string::npos);
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
    // The checksum covers the text between '$' and '*'.
    std::string rmc = got.substr(0, got.find("\r\n"));
    EXPECT_EQ(GpsReceiver::Sentence(rmc.substr(1, rmc.find('*') - 1)), rmc + "\r\n");

    SimGpsSetMode(SimGps2D);
    got = (receiver.tick(1388532601), ReadAvailable(fd));
    EXPECT_NE(got.find(",A,"), std::string::npos);
    EXPECT_NE(got.find("$GPGSA,A,2,"), std::string::npos);
    SimGpsSetMode(SimGpsNoFix);
    got = (receiver.tick(1388532602), ReadAvailable(fd));
    EXPECT_NE(got.find("$GPRMC,233002.00,V,"), std::string::npos);
    EXPECT_NE(got.find("$GPGSA,A,1,"), std::string::npos);
    SimGpsSetMode(SimGpsSilent);
    EXPECT_EQ(receiver.tick(1388532603), "");
    // A receiver whose power line is driven low says nothing either.
    SimGpsSetMode(SimGpsFix);
    int gpio = board_open("/dev/ZV_GPIO_Module", O_RDWR);
    struct {
        std::uint32_t line;
        char name[32];
    } request {106, "GPS_POWER_ON"};
    ASSERT_EQ(board_ioctl(gpio, 0x40244780, &request), 0);
    std::int32_t off[2] = {106, 0};
    ASSERT_EQ(board_ioctl(gpio, 0x40084783, off), 0);
    EXPECT_EQ(receiver.tick(1388532604), "");
    board_close(gpio);
    board_close(fd);
}

TEST_F(Feeds, TheReceiverThreadSendsOneFixASecond)
{
    GpsReceiver receiver;
    ASSERT_TRUE(receiver.start());
    int fd = board_open("/dev/ttyAMA1", O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ApplyGpsLineSettings(fd);
    // Two RMC sentences in a row carry consecutive seconds.
    std::string text;
    std::vector<int> seconds;
    char buffer[256];
    for (int wait = 0; wait < 40 && seconds.size() < 2; ++wait) {
        pollfd ready {fd, POLLIN, 0};
        if (board_poll(&ready, 1, 100) <= 0)
            continue;
        ssize_t n = board_read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        size_t at;
        while ((at = text.find("$GPRMC,")) != std::string::npos && text.find("\r\n", at) != std::string::npos) {
            std::string hhmmss = text.substr(at + 7, 6);
            seconds.push_back(std::stoi(hhmmss.substr(0, 2)) * 3600 + std::stoi(hhmmss.substr(2, 2)) * 60 + std::stoi(hhmmss.substr(4, 2)));
            text.erase(0, text.find("\r\n", at) + 2);
        }
    }
    receiver.stop();
    board_close(fd);
    ASSERT_EQ(seconds.size(), 2u);
    EXPECT_EQ((seconds[1] - seconds[0] + 86400) % 86400, 1);
}

struct InputRecord {
    std::int32_t seconds, microseconds;
    std::uint16_t type, code;
    std::int32_t value;
};

std::vector<InputRecord> ReadRecords(int fd)
{
    std::vector<InputRecord> records;
    pollfd wait {fd, POLLIN, 0};
    while (board_poll(&wait, 1, 300) > 0) {
        InputRecord record[4];
        ssize_t n = board_read(fd, record, sizeof record);
        if (n <= 0)
            break;
        EXPECT_EQ(n % 16, 0);
        records.insert(records.end(), record, record + n / 16);
    }
    return records;
}

TEST_F(Feeds, KeysArriveAsSixteenByteRecordsWithTheBoardsClock)
{
    SimInjectKey(4, 1);  // nobody listens: dropped
    int fd = board_open("/dev/input/event0", O_RDONLY);
    ASSERT_GE(fd, 0);
    struct timeval past {1388565000, 0};
    board_settimeofday(&past);
    SimInjectKey(227, 1);
    std::vector<InputRecord> records = ReadRecords(fd);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, 1);
    EXPECT_EQ(records[0].code, 227);
    EXPECT_EQ(records[0].value, 1);
    EXPECT_NEAR(records[0].seconds, 1388565000, 2);
    EXPECT_EQ(records[1].type, 0);
    board_close(fd);
}

TEST_F(Feeds, ATapIsPenDownThenSamplePacketsThenPenUpInRawUnits)
{
    int fd = board_open("/dev/input/event1", O_RDONLY);
    ASSERT_GE(fd, 0);
    std::thread tap([] {
        SimInjectTouch(240, 160, true);
        SimInjectTouch(240, 160, false);
    });
    // Read as the touch thread does: up to 64 bytes at a time.
    std::vector<std::vector<InputRecord>> reads;
    pollfd wait {fd, POLLIN, 0};
    while (board_poll(&wait, 1, 300) > 0) {
        InputRecord chunk[4];
        ssize_t n = board_read(fd, chunk, sizeof chunk);
        reads.emplace_back(chunk, chunk + n / 16);
    }
    tap.join();
    ASSERT_EQ(reads.size(), 5u);
    EXPECT_EQ(reads.front().size(), 1u);
    EXPECT_EQ(reads.front()[0].code, 330);
    EXPECT_EQ(reads.front()[0].value, 1);
    int rawX = 0, rawY = 0;
    SimTouchRaw(240, 160, &rawX, &rawY);
    for (size_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(reads[i].size(), 4u);
        EXPECT_EQ(reads[i][0].code, 0);
        EXPECT_EQ(reads[i][0].value, rawX);
        EXPECT_EQ(reads[i][1].code, 1);
        EXPECT_EQ(reads[i][1].value, rawY);
        EXPECT_EQ(reads[i][2].code, 24);
        EXPECT_EQ(reads[i][3].type, 0);
    }
    EXPECT_EQ(reads.back().size(), 1u);
    EXPECT_EQ(reads.back()[0].code, 330);
    EXPECT_EQ(reads.back()[0].value, 0);
    // Raw units are not pixels: a calibration is needed.
    EXPECT_NE(rawX, 240);
    EXPECT_NE(rawY, 160);
    board_close(fd);
}


// A receiver needs its time to first fix after every power-on, counted in
// its own seconds; only then does the world's "fix" reach the port.
TEST_F(Feeds, TheFirstFixComesTheTimeToFixAfterPowerOn)
{
    SimGpsSetTimeToFix(3);
    GpsReceiver receiver;
    SimGpsSetTimeToFix(0);
    ASSERT_TRUE(receiver.open(false));
    SimGpsSetMode(SimGpsFix);
    // The RMC sentence's status: "hhmmss.00,A," with a fix, ",V," without.
    auto fixed = [&](long long utc) { return receiver.tick(utc).find(".00,A,") != std::string::npos; };
    long long utc = 1388532600;
    EXPECT_FALSE(fixed(utc));
    EXPECT_FALSE(fixed(utc + 1));
    // The board's clock set far back meanwhile: the search goes on as before.
    EXPECT_FALSE(fixed(utc - 86400));
    EXPECT_TRUE(fixed(utc - 86399));
    EXPECT_TRUE(fixed(utc - 86398));
    // Off and on again: a new search.
    SimSetPower(false);
    EXPECT_EQ(receiver.tick(utc + 10), "");
    SimSetPower(true);
    EXPECT_FALSE(fixed(utc + 11));
    EXPECT_FALSE(fixed(utc + 12));
    EXPECT_FALSE(fixed(utc + 13));
    EXPECT_TRUE(fixed(utc + 14));
}

// boardsim's receivers: a hot start unless the board says cold.
TEST_F(Feeds, TheBoardConfigurationSetsAHotOrColdStart)
{
    std::string error;
    std::filesystem::create_directories(m_root.host("/.sim"));
    ASSERT_TRUE(SimLoadBoardConfig(&error)) << error;  // written with its defaults
    EXPECT_EQ(SimGpsTimeToFix(), kGpsHotStartSeconds);
    zvtest::WriteFile(m_root.host("/.sim/board.conf"), "gps_start = cold\n");
    ASSERT_TRUE(SimLoadBoardConfig(&error)) << error;
    EXPECT_EQ(SimGpsTimeToFix(), kGpsColdStartSeconds);
    zvtest::WriteFile(m_root.host("/.sim/board.conf"), "gps_start = lukewarm\n");
    EXPECT_FALSE(SimLoadBoardConfig(&error));
    SimGpsSetTimeToFix(0);
}

}  // namespace
