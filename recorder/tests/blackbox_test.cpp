// The recording status: mode control, status texts, the media error check on
// an injected clock, the completion hook by kind, the data-track gate and the
// engine's callback record.
#include "app_blackbox.h"
#include "board.h"
#include "device_observer.h"
#include "dvr_display.h"
#include "dvr_fileman.h"
#include "dvr_ldws.h"
#include "dvr_main.h"
#include "dvr_motion.h"
#include "dvr_time.h"
#include "fake_engine.h"
#include "fileman_names.h"
#include "hvbbsetup.h"
#include "sim_state.h"
#include "standin.h"
#include "temp_board.h"
#include "zvbbipc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fake millisecond clock that the recorder reads once SetUp installs Clock as its time source, so
// each test sets time by assigning g_now.
long g_now = 0;
long Clock()
{
    return g_now;
}

// Each test starts from fresh setup, core, default config and app state, with a new main queue and
// the fake clock at 0; TearDown undoes the same steps and then removes shared setup and IPC
// objects.
class BboxTest : public testing::Test {
protected:
    void SetUp() override
    {
        // If setup fails the test stops here, so no later step runs on a half-built board.
        ASSERT_EQ(SetupInit(), 0);
        DvrCoreReset();
        DvrCfgSetDefaults();
        BboxAppReset();
        hMsg = DVRMessageCreate(DVR_MSG_COUNT, DVR_MSG_SIZE);
        // The clock is hooked before g_now is reset; TearDown unhooks it before the queue is
        // destroyed.
        DVRSetmsTimeSource(Clock);
        g_now = 0;
        standin::ClearCalls();
        zvtest::ObserveDevices();
    }
    void TearDown() override
    {
        DVRSetmsTimeSource(nullptr);
        DVRMessageDestroy(hMsg);
        DvrCoreReset();
        BboxAppReset();
        BboxAppResouceFree();
        standin::ClearCalls();
        SetupExit();
        SetupRemoveShared();
        ZVBBIpcRemoveAll();
    }
    // Ids of the messages waiting in the main queue.
    std::vector<int> Pending()
    {
        // Drains the queue until DVRMessageReceive returns 0, keeping only the ids in arrival
        // order.
        std::vector<int> ids;
        unsigned char buffer[DVR_MSG_SIZE];
        DvrMsg m {0, buffer, DVR_MSG_SIZE};
        while (DVRMessageReceive(hMsg, &m, 1)) {
            ids.push_back(m.id);
            // The size is set back to the whole buffer before each further receive.
            m.size = DVR_MSG_SIZE;
        }
        return ids;
    }
    std::string Printed(std::uint32_t code)
    {
        // Captures only what this one mode-control call prints.
        testing::internal::CaptureStdout();
        BboxAppModeControl(code);
        return testing::internal::GetCapturedStdout();
    }

    // Temporary board root that lives as long as the fixture.
    zvtest::TempBoardRoot m_root;
};

TEST_F(BboxTest, ModeControlTable)
{
    // One row per mode-control code: the status and sub-status before, the pair expected after,
    // the text printed and which start times or error flags must be set.
    struct Case {
        std::uint32_t code;
        int status, sub;        // before
        int wantStatus, wantSub;
        const char* text;       // printed, "" for none
        bool normalTime, parkingTime, eventTime, mediaError;
    };
    // Code 2048 prints nothing yet moves status to 8 and raises the media error; code 3 and
    // 0x20000 change nothing and print nothing.
    const Case cases[] = {
        {0, 3, 9, 0, 0, "Set APP INIT... ", false, false, false, false},
        {1, 3, 3, 14, 14, "Set APP DEINIT... ", false, false, false, false},
        {2, 8, 8, 3, 3, "Set Normal  Mode ... ", true, false, false, false},
        {4, 4, 4, 4, 6, "Set Sub Parking Mode ... ", false, true, false, false},
        {8, 3, 3, 3, 9, "Set Event Record Mode ... ", false, false, true, false},
        {16, 3, 3, 3, 9, "Set Manual Record Mode ... ", false, false, true, false},
        {512, 4, 9, 4, 4, "Set SubStatus to Main Status (4)... ", false, false, false, false},
        {1024, 8, 8, 4, 4, "Set MOTION Detecting ... ", false, false, false, false},
        {2048, 3, 9, 8, 9, "", false, false, false, true},
        {4096, 3, 9, 8, 8, "Set READY (No Write) ... ", true, false, false, false},
        {0x10000, 4, 4, 4, 15, "Set SubStatus to Main Status (15)... ", false, false, false, false},
        {3, 3, 9, 3, 9, "", false, false, false, false},
        {0x20000, 6, 6, 6, 6, "", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each row resets the app, so no row depends on the one before.
        BboxAppReset();
        BboxAppSetStatus(c.status);
        BboxAppSetSubStatus(c.sub);
        // 123457 marks a stamp: a start time equal to it was written by this call and not left
        // from earlier.
        g_now = 123457;
        std::string out = Printed(c.code);
        EXPECT_EQ(BboxAppGetStatus(), c.wantStatus);
        EXPECT_EQ(BboxAppGetSubStatus(), c.wantSub);
        // An empty text means no "Set " line may appear at all.
        if (c.text[0])
            EXPECT_NE(out.find(c.text), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("Set "), std::string::npos) << out;
        EXPECT_EQ(Bbox.normalStartTime.load() == 123457, c.normalTime);
        EXPECT_EQ(Bbox.parkingStartTime.load() == 123457, c.parkingTime);
        // Event times are wall-clock milliseconds of the board.
        std::int64_t event = Bbox.eventStartTime.load();
        if (c.eventTime)
            EXPECT_NEAR(static_cast<double>(event), static_cast<double>(board_time()) * 1000.0, 2000.0);
        else
            EXPECT_EQ(event, 0);
        EXPECT_EQ(BboxAppisMediaRemoved() == 1, c.mediaError);
    }
}

TEST_F(BboxTest, StatusTextsAndQueries)
{
    // Names are indexed by status code, 0 to 12.
    const char* names[] = {"BB_UNRDY", "PREVIEW", "BUF", "INF", "MD", "MD_INF", "PARKING", "PARK_EVT",
        "BB_RDY(No Write)", "EVT", "EVTJPG", "USR", "USRJPG"};
    for (int code = 0; code <= 12; ++code) {
        BboxAppSetStatus(code);
        BboxAppSetSubStatus(code);
        testing::internal::CaptureStdout();
        BboxAppStatusPrint();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("Main Status : ") + names[code] + "]"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("Sub Status : ") + names[code] + "]"), std::string::npos) << out;
    }
    // Codes 14 and 15, which mode control does set (DEINIT and code 0x10000), have no name.
    EXPECT_STREQ(BboxAppStatusName(14), "");
    EXPECT_STREQ(BboxAppStatusName(15), "");

    struct Query {
        int status, sub;
        int parking, event, motion, normal, streaming;
    };
    // Columns give the expected parking, event, motion, normal and streaming answers for each
    // status and sub-status pair.
    const Query queries[] = {
        {3, 3, 0, 0, 0, 1, 0},
        {3, 9, 0, 1, 0, 1, 0},
        {4, 6, 1, 0, 0, 0, 0},
        {8, 4, 0, 0, 1, 0, 0},
        {4, 15, 0, 0, 0, 0, 1},
        {6, 3, 0, 0, 0, 0, 0},   // the parking test reads the sub-status only
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(std::to_string(q.status) + "/" + std::to_string(q.sub));
        BboxAppSetStatus(q.status);
        BboxAppSetSubStatus(q.sub);
        // Output from the queries is captured and dropped.
        testing::internal::CaptureStdout();
        EXPECT_EQ(BboxAppisParkingMode(), q.parking);
        EXPECT_EQ(BboxAppisEventRecording(), q.event);
        EXPECT_EQ(BboxAppisMotionDetecting(), q.motion);
        EXPECT_EQ(BboxAppisNormalMode(), q.normal);
        EXPECT_EQ(BboxAppisStreamingMode(), q.streaming);
        testing::internal::GetCapturedStdout();
    }
    BboxAppModeControl(2048);
    // Clearing with 7 leaves the media error set and answers 0; clearing with 16 removes it and
    // answers 1.
    EXPECT_EQ(BboxAppClearError(7), 0);
    EXPECT_EQ(BboxAppisMediaRemoved(), 1);
    EXPECT_EQ(BboxAppClearError(16), 1);
    EXPECT_EQ(BboxAppisMediaRemoved(), 0);
}

TEST_F(BboxTest, MissingCardWarningRepeatsAfterFourSecondsOnTheLoopsPasses)
{
    // No error: nothing is posted and the check answers 0.
    g_now = 1000;
    EXPECT_EQ(BboxAppCheckError(16), 0);
    EXPECT_TRUE(Pending().empty());

    BboxAppModeControl(2048);
    // Loop passes about a second apart, not on a whole-second grid.
    std::vector<long> warnings;
    // Passes run at 5300, 6310, 7320 and on to 18430; after the 14390 warning the timer restarts
    // at 15400, and 19400 is never passed, so exactly two warnings come.
    for (long t = 5300; t <= 5300 + 13 * 1010; t += 1010) {
        g_now = t;
        EXPECT_EQ(BboxAppCheckError(16), 1);
        for (int id : Pending()) {
            EXPECT_EQ(id, DVR_PCM_WARNING_SD_REMOVED);
            warnings.push_back(t);
        }
    }
    // The timer starts at the first pass (5300); the first pass more than
    // 4000 ms later posts (9340), and the next timer starts one pass later
    // (10350).
    EXPECT_EQ(warnings, (std::vector<long>{9340, 14390}));

    // A clock that reads 0 still starts the timer.
    BboxAppReset();
    BboxAppModeControl(2048);
    g_now = 0;
    // The timer starts on this pass at time 0.
    BboxAppCheckError(16);
    g_now = 4000;
    // Exactly 4000 ms after the start posts nothing, so the bound is strict.
    BboxAppCheckError(16);
    EXPECT_TRUE(Pending().empty());
    g_now = 4002;
    // 4002 ms after the start posts one warning.
    BboxAppCheckError(16);
    EXPECT_EQ(Pending(), std::vector<int>{DVR_PCM_WARNING_SD_REMOVED});

    // The card back: the timer stops, nothing more is posted.
    BboxAppClearError(16);
    g_now = 30000;
    EXPECT_EQ(BboxAppCheckError(16), 0);
    // errorTimer is back at 0 once the card is back.
    EXPECT_EQ(Bbox.errorTimer.load(), 0);
    EXPECT_TRUE(Pending().empty());
}

TEST_F(BboxTest, CompletionHookByKind)
{
    // Kinds used: 9 event, 11 manual, 3 continuous, 6 parking and 18 backup clip.
    struct Case {
        const char* name;
        int kind;
        int dvrMode;
        bool detecting;
        int securityLed;
        int wantSub;           // status is 4 (parking) or 3
        int wantOsd;           // -1: unchanged
        std::vector<std::string> leds;
        bool doneTime;
    };
    // Only kinds 9 and 11 stamp doneTime; only kind 9 sets the sub-status back to the main status,
    // and only kind 9 touches the OSD and LEDs.
    const Case cases[] = {
        {"event while recording normally", 9, 1, false, 1, 3, 2, {"DVRModeLED 0", "DVRModeLED 7"}, true},
        {"event while parked with detection", 9, 2, true, 0, 4, 4, {"DVRModeLED 0"}, true},
        {"event while parked without detection", 9, 2, false, 0, 4, 0, {"DVRModeLED 0"}, true},
        {"manual file", 11, 1, false, 1, 3, -1, {}, true},
        {"continuous file", 3, 1, false, 1, 9, -1, {}, false},
        {"parking file", 6, 2, false, 1, 9, -1, {}, false},
        {"backup clip", 18, 1, false, 1, 9, -1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BboxAppReset();
        g_DvrCfg.videoChannels = 1;
        hDvr = nullptr;
        // Detection is switched on through a short-lived fake engine; hDvr is cleared again so the
        // completion hook itself runs with no engine.
        if (c.detecting) {
            zvtest::FakeEngine engine;
            hDvr = DvrCreate(hMsg);
            testing::internal::CaptureStdout();
            BboxAppMDControl(1);
            testing::internal::GetCapturedStdout();
            hDvr = nullptr;
        }
        // Status 4 stands for parked and 3 for normal, matching dvrMode 2 or 1.
        BboxAppSetStatus(c.dvrMode == 2 ? 4 : 3);
        BboxAppSetSubStatus(9);
        g_pBbAppInst->dvrMode = c.dvrMode;
        // 77 shows whether the hook wrote the OSD status at all.
        g_pBbAppInst->osdStatus = 77;
        g_pBbSetupInst->securityLed = c.securityLed;
        standin::ClearCalls();
        testing::internal::CaptureStdout();
        BboxAppDoneCallback(c.kind);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(BboxAppGetSubStatus(), c.wantSub);
        EXPECT_EQ(g_pBbAppInst->osdStatus, c.wantOsd < 0 ? 77 : c.wantOsd);
        EXPECT_EQ(standin::Calls(), c.leds);
        EXPECT_EQ(Bbox.doneTime.load() != 0, c.doneTime);
        // The status print appears after every kind except an event.
        EXPECT_EQ(out.find("Main Status : ") != std::string::npos, c.kind != 9) << out;
    }
}

TEST_F(BboxTest, DataTrackWritesOnlyReachARunningEngine)
{
    zvtest::FakeEngine engine;
    // The record is 24 bytes, zero-padded after the text.
    const char record[24] = "$GPRMC,1";
    auto Writes = [] {
        int n = 0;
        for (const std::string& c : standin::Calls())
            n += c.rfind("ZVDVR_PutData", 0) == 0;
        return n;
    };
    BboxAppResouceInit();
    // No engine yet, created but not started, stopped and writer closed must all answer 0 without
    // reaching PutData.
    EXPECT_EQ(BboxAppWriteDataStream(3, record, sizeof record), 0) << "no engine";
    hDvr = DvrCreate(hMsg);
    ASSERT_NE(hDvr, nullptr);
    EXPECT_EQ(BboxAppWriteDataStream(3, record, sizeof record), 0) << "created, not started";
    ASSERT_EQ(DvrStart(hDvr), 1);
    EXPECT_EQ(BboxAppWriteDataStream(3, record, sizeof record), 1);
    // With PutData failing, each track answers 0 and prints its own skip line: 2 is the G-sensor,
    // 3 GPS and 4 OBD.
    standin::SetResult("ZVDVR_PutData", 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(BboxAppWriteDataStream(2, record, 10), 0);
    EXPECT_EQ(BboxAppWriteDataStream(3, record, 10), 0);
    EXPECT_EQ(BboxAppWriteDataStream(4, record, 10), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DVR GSENSOR putdata failed, will be skip"), std::string::npos);
    EXPECT_NE(out.find("DVR GPS putdata failed, will be skip"), std::string::npos);
    EXPECT_NE(out.find("DVR OBD putdata failed, will be skip"), std::string::npos);
    standin::ResetResults();
    DvrStop(hDvr, 0);
    EXPECT_EQ(BboxAppWriteDataStream(3, record, sizeof record), 0) << "stopped";
    // Four calls reached the engine: one good write and three failing ones; the write after the
    // stop added none.
    EXPECT_EQ(Writes(), 4);
    ASSERT_EQ(DvrStart(hDvr), 1);
    BboxAppResouceFree();
    // After the writer is freed, a restarted engine still gets no writes.
    EXPECT_EQ(BboxAppWriteDataStream(3, record, sizeof record), 0) << "writer closed";
    EXPECT_EQ(Writes(), 4);
    standin::ResetResults();
}

// The G-sensor and GPS tasks write while the main thread starts and stops
// the engine: no write may be inside the engine once DvrStop has begun.
TEST_F(BboxTest, DataTrackWritersAndTheEnginesStopMeetUnderTheLock)
{
    // The engine calls are plain function pointers, so the lambdas cannot capture and share state
    // through statics instead.
    static std::atomic<int> inside {0};
    static std::atomic<int> afterStop {0};
    static std::atomic<bool> stopping {false};
    DvrEngineCalls calls {};
    static int engine;
    calls.create = [](const ZVDVR_CALLBACK*) -> ZVDVR_HANDLE { return &engine; };
    // Each new recording clears the flag, so writes after a restart are not counted.
    calls.record = [](ZVDVR_HANDLE) {
        stopping = false;
        return 1;
    };
    // A stop that finds a write still inside the engine counts as an overlap.
    calls.stop = [](ZVDVR_HANDLE, int) {
        stopping = true;
        if (inside.load())
            afterStop++;
        return 1;
    };
    // A write that enters after a stop began counts too; the yield keeps the write inside longer
    // so an overlap is likelier to show.
    calls.putData = [](ZVDVR_HANDLE, const void*, int) {
        inside++;
        if (stopping.load())
            afterStop++;
        std::this_thread::yield();
        inside--;
        return 1;
    };
    // The previous engine calls are restored before the test's checks run.
    const DvrEngineCalls* previous = DvrSetEngineCalls(&calls);
    BboxAppResouceInit();
    hDvr = DvrCreate(hMsg);
    std::atomic<bool> run {true};
    std::vector<std::thread> writers;
    for (int kind : {2, 3})
        writers.emplace_back([&run, kind] {
            char data[16] = {};
            while (run.load())
                BboxAppWriteDataStream(kind, data, sizeof data);
        });
    // 200 start and stop cycles give the writers many chances to meet a stop.
    for (int i = 0; i < 200; ++i) {
        DvrStart(hDvr);
        std::this_thread::yield();
        DvrStop(hDvr, 0);
    }
    run = false;
    for (std::thread& t : writers)
        t.join();
    DvrSetEngineCalls(previous);
    // Any count above 0 means a write and a stop were inside the engine together.
    EXPECT_EQ(afterStop.load(), 0);
}

TEST_F(BboxTest, TheEnginesCallbackRecordCarriesTheRecordersFunctions)
{
    zvtest::FakeEngine engine;
    g_DvrCfg.useStream = 1;
    ASSERT_NE(DvrCreate(hMsg), nullptr);
    const ZVDVR_CALLBACK& r = zvtest::FakeEngine::Callbacks();
    // Both fields named zero must stay 0.
    EXPECT_EQ(r.zero0, 0);
    EXPECT_EQ(r.zero26, 0);
    EXPECT_EQ(r.stop, &DvrStopCallBack);
    // Name makers and completion hooks are compared pairwise in the same order of eight kinds.
    const ZVDVR_MAKE_NAME_CB names[] = {r.makeInfName, r.makeEvtName, r.makePrkName, r.makeEvtJpgName,
        r.makeUsrJpgName, r.makeUsrName, r.makeBackupName, r.makeSubName};
    const ZVDVR_MAKE_NAME_CB wantNames[] = {MakeINFFileName, MakeEVTFileName, MakePRKFileName, MakeEventJPGFileName,
        MakeUserJPGFileName, MakeUSRFileName, MakeBackUPFileName, MakeSUBFileName};
    const ZVDVR_DONE_CB done[] = {r.infDone, r.evtDone, r.prkDone, r.evtJpgDone, r.usrJpgDone, r.usrDone,
        r.backupDone, r.subDone};
    const ZVDVR_DONE_CB wantDone[] = {INFRecDoneCallback, EVTRecDoneCallback, ParkRecDoneCallback,
        EventJPGRecDoneCallback, UserJPGRecDoneCallback, UsrRecDoneCallback, BackUPRecDoneCallback,
        SUBRecDoneCallback};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(names[i], wantNames[i]);
        EXPECT_EQ(done[i], wantDone[i]);
    }
    EXPECT_EQ(r.motionDetected, &DvrMotionDetected);
    EXPECT_EQ(r.noMotion, &DvrNoMotion);
    EXPECT_EQ(r.frameStamp[0], &DvrFrameStamp1);
    EXPECT_EQ(r.frameStamp[1], &DvrFrameStamp2);
    EXPECT_EQ(r.frameStamp[2], &DvrFrameStamp3);
    EXPECT_EQ(r.frameStamp[3], &DvrFrameStamp4);
    EXPECT_EQ(r.videoExtProc, &DvrExtProc);
    EXPECT_EQ(r.audioExtProc, &DvrAudioExtProc);
    EXPECT_EQ(r.ldwsNone, &DvrLdwsNone);
    EXPECT_EQ(r.ldwsLeft, &DvrLdwsWarningLeft);
    EXPECT_EQ(r.ldwsRight, &DvrLdwsWarningRight);
    EXPECT_EQ(r.ldwsCalibrationTimeout, &DvrLdwsCalibrationTimeout);
    // The context handed to the engine is the main queue.
    EXPECT_EQ(r.context, hMsg);
    EXPECT_EQ(r.useStream, 1);
    // A null handle reaches nothing.
    standin::ClearCalls();
    // Each call with a null handle answers 0 and makes no engine call.
    EXPECT_EQ(DvrStart(nullptr), 0);
    EXPECT_EQ(DvrEvent(nullptr), 0);
    EXPECT_EQ(DvrStopParkRec(nullptr), 0);
    EXPECT_EQ(DvrPutData(nullptr, "x", 1), 0);
    EXPECT_TRUE(standin::Calls().empty());
}

TEST_F(BboxTest, AnEngineThatStopsByItselfIsReportedOnce)
{
    struct Case {
        bool standAlone;
        std::vector<int> posted;
        std::vector<std::string> calls;
        int silentRestart;
    };
    // Standalone mode (useFb 1) posts STOP_DIRECT and EXIT and marks a silent restart; otherwise
    // STOP_DIRECT is posted and the UI gets IPC 0x1104.
    const Case cases[] = {
        {false, {DVR_STOP_DIRECT}, {"DVRIPCToUISend 0x1104"}, 0},
        {true, {DVR_STOP_DIRECT, DVR_EXIT}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standAlone);
        zvtest::FakeEngine engine;  // a new engine: a new run
        g_DvrCfg.useFb = c.standAlone ? 1 : 0;
        g_pBbAppInst->engineStopReported = 0;
        g_pBbAppInst->silentRestart = 0;
        standin::ClearCalls();
        testing::internal::CaptureStdout();
        // Only the first stop report acts and answers 1; the second answers 0 and adds nothing.
        EXPECT_EQ(DvrStopCallBack(hMsg), 1);
        EXPECT_EQ(DvrStopCallBack(hMsg), 0);  // a second camera failing
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Pending(), c.posted);
        EXPECT_EQ(standin::Calls(), c.calls);
        // Both modes leave "internal stop" as the last error and mark the stop as reported.
        EXPECT_STREQ(dvr_last_error, "internal stop");
        EXPECT_EQ(g_pBbAppInst->engineStopReported, 1);
        EXPECT_EQ(g_pBbAppInst->silentRestart, c.silentRestart);
    }
    // A full queue is reported and the callback still acts once.
    zvtest::FakeEngine engine;
    g_pBbAppInst->engineStopReported = 0;
    // The queue is filled with DVR_MSG_COUNT watchdog kicks so the callback's send fails.
    for (int i = 0; i < DVR_MSG_COUNT; ++i) {
        DvrMsg filler {DVR_WDT_KICK, nullptr, 0};
        ASSERT_EQ(DVRMessageSend(hMsg, &filler), 1);
    }
    testing::internal::CaptureStdout();
    DvrStopCallBack(hMsg);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DvrStopCallBack message send error\n"), std::string::npos);
}

TEST_F(BboxTest, MotionDetectionControl)
{
    zvtest::FakeEngine engine;
    // Two channels, so each switch makes one engine call per channel.
    g_DvrCfg.videoChannels = 2;
    hDvr = DvrCreate(hMsg);
    testing::internal::CaptureStdout();
    standin::ClearCalls();
    BboxAppMDControl(1);
    // A second enable while detection is on makes no engine calls.
    BboxAppMDControl(1);  // already on: nothing
    EXPECT_EQ(standin::Calls(), (std::vector<std::string>{"ZVDVR_EnableMD 0 1", "ZVDVR_EnableMD 1 1"}));
    EXPECT_EQ(BboxAppGetStatus(), BB_MD);
    EXPECT_EQ(BboxAppisMDActive(), 1);
    standin::ClearCalls();
    // Argument 2 makes no engine call.
    BboxAppMDControl(2);
    EXPECT_TRUE(standin::Calls().empty());
    BboxAppMDControl(0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(standin::Calls(), (std::vector<std::string>{"ZVDVR_EnableMD 0 0", "ZVDVR_EnableMD 1 0"}));
    // Turning detection off leaves the sub-status at BB_STREAMING.
    EXPECT_EQ(BboxAppGetSubStatus(), BB_STREAMING);
    EXPECT_EQ(BboxAppisMDActive(), 0);
    EXPECT_NE(out.find(" MD Enabling -> VideoChannel is [ 1 ]\n"), std::string::npos);
    EXPECT_NE(out.find(" MD Disabling -> VideoChannel is [ 0 ]\n"), std::string::npos);
    // A failing channel is reported and the others still switch.
    BboxAppReset();
    // Every enable fails here, yet each channel is still tried and detection still counts as
    // active.
    standin::SetResult("ZVDVR_EnableMD", 0);
    testing::internal::CaptureStdout();
    BboxAppMDControl(1);
    out = testing::internal::GetCapturedStdout();
    standin::ResetResults();
    EXPECT_NE(out.find("DVR ZVDVR_EnableMD Error .. will be destroy\n"), std::string::npos);
    EXPECT_EQ(BboxAppisMDActive(), 1);
}

TEST_F(BboxTest, CameraSetUpSkipsUsbCamerasAndFollowsTheChannelCount)
{
    struct Case {
        const char* name;
        int channels;
        // Per-channel USB flags and frame types; a USB camera gets no set-up calls.
        int uvc[4];
        int frameType[4];
        std::vector<std::string> calls;
    };
    // Channels 0 and 1 are re-initialised with their frame rates in the two- and three-camera
    // cases, channel 2 gets CameraInit, frame type 1 adds CameraSetFrameType with 2, and each case
    // ends with CameraParkingOut 0.
    const Case cases[] = {
        {"two cameras, rear interlaced", 2, {0, 0, 0, 0}, {0, 1, 0, 0},
            {"CameraDeInit 0", "CameraInitSetFps 0 20", "CameraDeInit 1", "CameraInitSetFps 1 30",
                "CameraSetFrameType 1 2", "CameraParkingOut 0"}},
        {"front on USB", 2, {1, 0, 0, 0}, {1, 0, 0, 0},
            {"CameraDeInit 1", "CameraInitSetFps 1 30", "CameraParkingOut 0"}},
        {"three cameras", 3, {0, 0, 0, 0}, {0, 0, 1, 0},
            {"CameraDeInit 0", "CameraInitSetFps 0 20", "CameraDeInit 1", "CameraInitSetFps 1 30", "CameraInit 2",
                "CameraSetFrameType 2 2", "CameraParkingOut 0"}},
        {"four cameras, one on USB", 4, {0, 0, 0, 1}, {0, 0, 0, 0},
            {"CameraInit 2", "CameraSetFrameType 2 2", "CameraInit 0", "CameraInit 1", "CameraParkingOut 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Defaults are restored per case so one row's USB flags or frame types do not carry into
        // the next.
        DvrCfgSetDefaults();
        g_DvrCfg.videoChannels = c.channels;
        g_DvrCfg.videoFps[0] = 20;
        g_DvrCfg.videoFps[1] = 30;
        for (int i = 0; i < 4; ++i) {
            g_DvrCfg.videoUvc[i] = c.uvc[i];
            g_DvrCfg.chFrameType[i] = c.frameType[i];
        }
        standin::ClearCalls();
        testing::internal::CaptureStdout();
        BboxAppSensorSet();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(standin::Calls(), c.calls);
    }
}

}  // namespace
