// The motion task's parking recording requests (on an injected clock),
// its callbacks through the running task, the event/motion messenger's
// lists and counters, the camera control commands and the lane-departure
// glue's messages.
#include "app_blackbox.h"
#include "dvr_camera.h"
#include "dvr_config.h"
#include "dvr_enm.h"
#include "dvr_ldws.h"
#include "dvr_message.h"
#include "dvr_motion.h"
#include "hvbbsetup.h"
#include "standin.h"
#include "temp_board.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects the ids of all queued messages. Only the first receive waits up to waitMs; after that,
// waitMs is 0, so the loop ends as soon as the queue is empty. m is rebuilt before each receive,
// so every receive starts from the full 128-byte buffer.
std::vector<int> Drain(DVR_MSG_HANDLE queue, int waitMs = 0)
{
    std::vector<int> ids;
    unsigned char data[128];
    DvrMsg m{0, data, sizeof data};
    while (DVRMessageReceive(queue, &m, waitMs)) {
        ids.push_back(m.id);
        m = DvrMsg{0, data, sizeof data};
        waitMs = 0;
    }
    return ids;
}

void SetSub(int sub)
{
    BboxAppSetSubStatus(sub);
    standin::SetResult("BboxAppGetSubStatus", sub);
}

class MotionRules : public testing::Test {
protected:
    void SetUp() override
    {
        m_main = DVRMessageCreate(10, 128);
        g_MsgReadyFlag = 1;
        SetSub(6);
        DvrMotionTimeClear();
    }
    void TearDown() override
    {
        DVRMessageDestroy(m_main);
        g_MsgReadyFlag = 0;
        standin::ResetResults();
        DvrMotionTimeClear();
    }
    // Passes the clock in explicitly, so the tests control every elapsed time. Returns the
    // messages that this one call posted.
    std::vector<int> Handle(int id, long now)
    {
        testing::internal::CaptureStdout();
        DvrMotionHandle(id, now, m_main);
        m_printed = testing::internal::GetCapturedStdout();
        return Drain(m_main);
    }
    zvtest::TempBoardRoot m_root;
    DVR_MSG_HANDLE m_main = nullptr;
    std::string m_printed;
};

// The sequence is: a start at t0, no second start while the recording runs, and no stop at 10 s or
// at exactly 30 s. The stop comes at 31 s, because the elapsed time must exceed 30000 ms. A later
// MOTION_NONE posts nothing, and a camera-module motion at 40 s starts recording again.
TEST_F(MotionRules, AParkingRecordingRunsAtLeastItsMinimumTime)
{
    const long t0 = 2147480000;  // the 32-bit clock wraps 7.6 s later
    EXPECT_EQ(Handle(MOTION_SEEN, t0), std::vector<int>{DVR_PARK_START});
    EXPECT_TRUE(Handle(MOTION_SEEN, t0 + 2000).empty()) << "a running recording is not asked for again";
    EXPECT_TRUE(Handle(MOTION_ORB, t0 + 3000).empty());
    EXPECT_TRUE(Handle(MOTION_NONE, t0 + 10000).empty()) << "10 s is under the 30 s minimum";
    EXPECT_TRUE(Handle(MOTION_NONE, t0 + 30000).empty()) << "the minimum must be passed, not met";
    EXPECT_EQ(Handle(MOTION_NONE, t0 + 31000), std::vector<int>{DVR_PARK_STOP});
    EXPECT_TRUE(Handle(MOTION_NONE, t0 + 32000).empty());
    EXPECT_EQ(Handle(MOTION_ORB, t0 + 40000), std::vector<int>{DVR_PARK_START}) << "the camera module's motion";
}

// Each blocked state is checked separately: sub-status 9, sub-status 2, and ready flag 0. The
// refused request must leave nothing pending, so the first motion after sub-status 6 and ready 1
// come back posts DVR_PARK_START.
TEST_F(MotionRules, NoParkingRecordingDuringAnEventBufferingOrBeforeTheRecorderIsReady)
{
    struct Case {
        const char* name;
        int sub;
        int ready;
    };
    for (const Case& c : {Case{"event recording", 9, 1}, Case{"buffering", 2, 1}, Case{"not ready", 6, 0}}) {
        SCOPED_TRACE(c.name);
        DvrMotionTimeClear();
        SetSub(c.sub);
        g_MsgReadyFlag = c.ready;
        EXPECT_TRUE(Handle(MOTION_SEEN, 5000).empty());
        SetSub(6);
        g_MsgReadyFlag = 1;
        EXPECT_EQ(Handle(MOTION_SEEN, 6000), std::vector<int>{DVR_PARK_START}) << "nothing was left requested";
    }
}

TEST_F(MotionRules, AFailedPostLeavesTheStateForTheNextNotice)
{
    // Ten DVR_WDT_KICK messages fill the queue created for 10, so the handler's post of
    // DVR_PARK_START fails.
    for (int i = 0; i < 10; ++i) {
        DvrMsg filler{DVR_WDT_KICK, nullptr, 0};
        ASSERT_EQ(DVRMessageSend(m_main, &filler), 1);
    }
    testing::internal::CaptureStdout();
    DvrMotionHandle(MOTION_SEEN, 1000, m_main);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Parking rec start message send error"), std::string::npos);
    Drain(m_main);
    // The failed post did not mark a recording as running. After the queue is drained, the next
    // motion asks for the start again.
    EXPECT_EQ(Handle(MOTION_SEEN, 2000), std::vector<int>{DVR_PARK_START});
    // The main loop ends the recording itself: the next motion asks again.
    DvrMotionTimeClear();
    EXPECT_EQ(Handle(MOTION_SEEN, 3000), std::vector<int>{DVR_PARK_START});
}

// The engine's callbacks reach the main queue through the running task.
TEST(MotionTask, CallbacksBecomeRequestsThroughTheTask)
{
    zvtest::TempBoardRoot root;
    DVR_MSG_HANDLE main = DVRMessageCreate(10, 128);
    g_MsgReadyFlag = 1;
    SetSub(4);
    DvrMotionTimeClear();
    testing::internal::CaptureStdout();
    // The second start returns 0 while the first task still runs. The waiting Drain gives the task
    // up to 2 s to turn the detection into DVR_PARK_START.
    ASSERT_EQ(DvrMotionTaskStart(main), 1);
    EXPECT_EQ(DvrMotionTaskStart(main), 0) << "one task, one queue";
    EXPECT_EQ(DvrMotionDetected(), 1);
    EXPECT_EQ(Drain(main, 2000), std::vector<int>{DVR_PARK_START});
    // The no-motion call comes right after the start, well inside the minimum recording time. The
    // camera-module motion falls during the running recording, so it asks nothing either.
    EXPECT_EQ(DvrNoMotion(), 1);  // too early: nothing
    EXPECT_EQ(DvrORBMotionDetected(), 1);
    // Gives the task time to handle both callbacks, so an empty queue means nothing was posted,
    // not that nothing had been handled yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Drain(main).empty());
    DvrMotionTaskStop();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("DvrMotionTask Started"), std::string::npos);
    EXPECT_NE(printed.find("DvrMotionTask Exit"), std::string::npos);
    DVRMessageDestroy(main);
    g_MsgReadyFlag = 0;
    standin::ResetResults();
}

// Runs the setup and the messenger for each test and empties both lists before and after. The
// counters are read from the application's parkEventCount and parkMotionCount.
class Messenger : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SetupInit(), 0);
        ASSERT_EQ(EnmInit(), 1);
        EnmClear();
    }
    void TearDown() override
    {
        EnmClear();
        EnmExit();
        SetupExit();
        SetupRemoveShared();
    }
    static int Events() { return g_pBbAppInst->parkEventCount; }
    static int Motions() { return g_pBbAppInst->parkMotionCount; }
    zvtest::TempBoardRoot m_root;
};

TEST_F(Messenger, CountsTheParkingPeriodsFilesStillOnTheCard)
{
    const char* e1 = "/mnt/mmc/EVENT/20140307_081500/20140307_081500_E2.avi";
    const char* e2 = "/mnt/mmc/EVENT/20140307_081500/20140307_081600_E2.avi";
    const char* m1 = "/mnt/mmc/PARK/20140307_081500/20140307_081500_M2.avi";
    EnmAddEvt(e1);
    EnmAddEvt(e2);
    EnmAddEvt(e1);  // the same name twice counts twice
    EnmAddMot(m1);
    EXPECT_EQ(Events(), 3);
    EXPECT_EQ(Motions(), 1);
    // From {e1, e2, e1}, one delete removes a single e1 and leaves 2. Deleting an unknown path, an
    // event path from the motion list, or null changes neither count.
    EnmDelEvt(e1);
    EXPECT_EQ(Events(), 2) << "only the first match goes";
    EnmDelEvt("/mnt/mmc/EVENT/20140307_081500/20140307_090000_E2.avi");
    EnmDelMot(e2);  // an event path is not in the motion list
    EnmDelEvt(nullptr);
    EXPECT_EQ(Events(), 2);
    EXPECT_EQ(Motions(), 1);
    // The first delete removes the remaining e1, bringing the count to 1. The second finds no e1,
    // so the count stays 1 instead of dropping further.
    EnmDelEvt(e1);
    EnmDelEvt(e1);
    EnmDelMot(m1);
    EXPECT_EQ(Events(), 1);
    EXPECT_EQ(Motions(), 0);
    EnmAddMot(m1);
    EnmClear();
    EXPECT_EQ(Events(), 0);
    EXPECT_EQ(Motions(), 0);
    EnmDelMot(m1);
    EXPECT_EQ(Motions(), 0) << "a cleared list holds nothing to delete";
}

// Paths longer than the messenger's 4096-byte blocks are kept cut, and a
// delete of the same long path finds the cut one.
TEST_F(Messenger, OverlongPathsAreCutTheSameWayOnAddAndDelete)
{
    // About 5000 characters, past the 4096-byte block, so both the add and the delete have to cut
    // the path.
    std::string longPath = "/mnt/mmc/EVENT/" + std::string(5000, 'a') + ".avi";
    EnmAddEvt(longPath.c_str());
    EXPECT_EQ(Events(), 1);
    EnmDelEvt(longPath.c_str());
    EXPECT_EQ(Events(), 0);
}

// The tests change g_DvrCfg, so the defaults are restored before and after each one. Written reads
// the host file behind a board path.
class CameraCommands : public testing::Test {
protected:
    void SetUp() override { DvrCfgSetDefaults(); }
    void TearDown() override { DvrCfgSetDefaults(); }
    std::string Written(const char* boardPath) { return zvtest::ReadFile(m_root.host(boardPath)); }
    zvtest::TempBoardRoot m_root;
};

TEST_F(CameraCommands, EachCommandWritesItsTextToTheChannelsControlFile)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(CameraDeInit(0), 1);
    EXPECT_EQ(CameraInitSetFps(0, 20), 1);
    EXPECT_EQ(CameraSetFrameType(0, 0), 1);
    EXPECT_EQ(CameraSetFrameType(0, 1), 1);
    EXPECT_EQ(CameraSetFrameType(0, 2), 1);
    EXPECT_EQ(CameraSetFrameType(0, 7), 1);
    EXPECT_EQ(CameraParkingIn(0), 1);
    EXPECT_EQ(CameraParkingOut(0), 1);
    EXPECT_EQ(CameraInit(1), 1);
    testing::internal::GetCapturedStdout();
    // With the default configuration, channel 0's control file is /proc/video7 and channel 1's is
    // /proc/video1. Only the text each file holds after the calls is checked.
    EXPECT_EQ(Written("/proc/video7"), "01  20 1 4566910");
    EXPECT_EQ(Written("/proc/video1"), "1");
}

TEST_F(CameraCommands, AControlFileThatCannotBeOpenedIsReported)
{
    // Points channel 2 at a path whose folder does not exist, so the open fails.
    std::snprintf(g_DvrCfg.cameraModule[2], DVR_CFG_PATH_TEXT, "%s", "/nonexistent/video3");
    testing::internal::CaptureStdout();
    EXPECT_EQ(CameraParkingOut(2), 0);
    // Channel 9 has no control file at all, so the call refuses and returns 0.
    EXPECT_EQ(CameraInit(9), 0) << "no such channel";
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("CameraParkingOut can not open: (/nonexistent/video3)"), std::string::npos) << printed;
}

// Without an engine the glue reports and refuses; the warning callbacks
// post to the queue the last enable call remembered.
TEST(LaneGlue, WarningsPostToTheRememberedQueue)
{
    zvtest::TempBoardRoot root;
    DVR_MSG_HANDLE main = DVRMessageCreate(10, 128);
    // With no engine, enable returns 0 but still remembers main. The warnings below post there,
    // while DvrLdwsNone returns 0 and posts nothing.
    EXPECT_EQ(DvrLdwsEnable(nullptr, main, 1), 0) << "no engine";
    ZVDVR_LDWS_INFO info{};
    info.warning = 1;
    EXPECT_EQ(DvrLdwsWarningLeft(&info), 1);
    info.warning = 2;
    EXPECT_EQ(DvrLdwsWarningRight(&info), 1);
    EXPECT_EQ(DvrLdwsNone(&info), 0);
    EXPECT_EQ(Drain(main), (std::vector<int>{DVR_LDWS_WARN_LEFT, DVR_LDWS_WARN_RIGHT}));
    // A null queue replaces the remembered one, so the later left warning returns 0 and posts
    // nothing.
    EXPECT_EQ(DvrLdwsEnable(nullptr, nullptr, 0), 0);
    EXPECT_EQ(DvrLdwsWarningLeft(&info), 0) << "no queue: nothing posted";
    std::int32_t value = 7;
    EXPECT_EQ(DvrLdwsGetLeftWarningAngle(nullptr, &value), 0);
    EXPECT_EQ(DvrLdwsSetLcdWidth(nullptr, 480), 0);
    EXPECT_EQ(DvrLdwsReset(nullptr, 1), 0);
    EXPECT_EQ(DvrLdwsCalibrationTimeout(), 0) << "no engine to reset";
    int state = 5;
    EXPECT_EQ(DvrLdwsGetState(nullptr, &state), 0);
    DvrLdwsInit(nullptr);
    DVRMessageDestroy(main);
}

}  // namespace
