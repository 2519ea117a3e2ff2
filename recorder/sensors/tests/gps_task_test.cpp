// The GPS task on the simulated board, fed by the simulator's receiver:
// connection and fix notices, the status flags, and the board's clock set
// from satellite time with the time zone.
#include "board.h"
#include "dvr_config.h"
#include "dvr_gps.h"
#include "dvr_message.h"
#include "gps_receiver.h"
#include "hvbbsetup.h"
#include "sim_state.h"
#include "temp_board.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<int> Until(DVR_MSG_HANDLE queue, int wanted, int waitMs)
{
    std::vector<int> ids;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    unsigned char data[128];
    while (std::chrono::steady_clock::now() < end) {
        DvrMsg m{0, data, sizeof data};
        if (DVRMessageReceive(queue, &m, 100)) {
            ids.push_back(m.id);
            if (m.id == wanted)
                break;
        }
    }
    return ids;
}

TEST(GpsTaskOnTheSimulatedBoard, FixNoticesFlagsAndTheClock)
{
    zvtest::TempBoardRoot root;
    setenv("TZ", "UTC0", 1);
    tzset();
    ASSERT_EQ(SetupInit(), 0);
    DvrCfgSetDefaults();
    g_DvrCfg.useFb = 0;  // UI setting: bbui powers the receiver
    g_pBbSetupInst->timeZone = 9;
    GpsReceiver receiver;
    ASSERT_TRUE(receiver.open(false));
    SimGpsSetMode(SimGpsFix);
    DVR_MSG_HANDLE main = DVRMessageCreate(10, 128);
    ASSERT_EQ(GpsManageStart(main), 1);
    // Wait for the task to hold the port, then one second of the receiver.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long long utc = GpsClockFloor() + 400 * 86400LL + 3723;  // some time after the build
    receiver.tick(utc);
    std::vector<int> ids = Until(main, DVR_GPS_FIXED, 3000);
    EXPECT_EQ(ids, (std::vector<int>{DVR_GPS_CONNECTED, DVR_GPS_FIXED}));
    // The flags are set before the notice is posted.
    EXPECT_EQ(g_pBbAppInst->gpsExist, 1);
    EXPECT_EQ(g_pBbAppInst->gpsFix, 1);
    EXPECT_NEAR(static_cast<double>(board_time()), static_cast<double>(utc + 9 * 3600), 3.0);
    GpsManageStop();
    EXPECT_EQ(g_pBbAppInst->gpsExist, 0) << "the task's end clears the flags";
    EXPECT_EQ(g_pBbAppInst->gpsFix, 0);
    // A new run: the fix comes, then the receiver falls back to 2-D.
    ASSERT_EQ(GpsManageStart(main), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    receiver.tick(utc + 1);
    EXPECT_EQ(Until(main, DVR_GPS_FIXED, 3000), (std::vector<int>{DVR_GPS_CONNECTED, DVR_GPS_FIXED}));
    SimGpsSetMode(SimGps2D);
    receiver.tick(utc + 2);
    EXPECT_EQ(Until(main, DVR_GPS_UNFIXED, 3000), std::vector<int>{DVR_GPS_UNFIXED});
    GpsManageStop();
    receiver.stop();
    DVRMessageDestroy(main);
    SetupExit();
    SetupRemoveShared();
}

// Without a receiver the port cannot be opened: the task says so and ends,
// and the recorder goes on without GPS.
TEST(GpsTaskOnTheSimulatedBoard, NoReceiverEndsTheTaskOnly)
{
    zvtest::TempBoardRoot root;
    ASSERT_EQ(SetupInit(), 0);
    DVR_MSG_HANDLE main = DVRMessageCreate(10, 128);
    testing::internal::CaptureStdout();
    EXPECT_EQ(GpsManageStart(main), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    GpsManageStop();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Gps Port Open Fail [/dev/ttyAMA1]"), std::string::npos) << printed;
    DVRMessageDestroy(main);
    SetupExit();
    SetupRemoveShared();
}

}  // namespace
