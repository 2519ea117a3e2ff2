// Every row of the main loop's table, checked against the calls it makes to
// the stand-in services, and the loop's own run-time and time-out handling.
#include "app_blackbox.h"
#include "board.h"
#include "device_observer.h"
#include "dvr_fileman.h"
#include "fake_engine.h"
#include "dvr_main.h"
#include "dvr_time.h"
#include "hvbbsetup.h"
#include "sim_state.h"
#include "standin.h"
#include "temp_board.h"
#include "zvbbipc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// A line of seventy dashes. The parking rows expect it logged through LogPut just before "Enter
// Parking Mode" on entry, and just after "Exit Parking Mode" on leaving.
const std::string kDashes(70, '-');

// Queries shape the handlers' decisions; the table lists what was done.
bool IsQuery(const std::string& call)
{
    // rfind with a start position of 0 can only match at the front, so this is a starts-with test.
    // A recorded call beginning with a listed prefix, such as "DvrLdwsGetState" with its
    // arguments, counts as a read and is kept out of row expectations. Adding another read-only
    // name here removes it from every row's comparison at once.
    for (const char* prefix : {"DvrLdwsGetState"})
        if (call.rfind(prefix, 0) == 0)
            return true;
    return false;
}

Calls Actions()
{
    // Keeps the recorded calls in their original order and drops only queries, so a row must list
    // every action in the exact sequence the handler made them.
    Calls out;
    for (const std::string& c : standin::Calls())
        if (!IsQuery(c))
            out.push_back(c);
    return out;
}

// One table entry for Run: the message id and payload for the handler, the setup to apply first,
// the expected actions, whether the message ends the loop, and extra checks afterwards. The name
// goes to SCOPED_TRACE, so a failure names its row.
struct Row {
    const char* name;
    std::int32_t id;
    // Copied to the front of m_buffer with no size check, so it must not exceed DVR_MSG_SIZE
    // bytes. If it is empty, the message carries size 0 while its pointer still refers to the
    // zeroed buffer.
    std::vector<unsigned char> payload;
    std::function<void()> given;   // state and stand-in results before
    Calls calls;                   // actions, in order
    // True when the handler must both return DVR_LOOP_END and clear brun; Run checks both against
    // this one flag.
    bool ends;
    std::function<void()> then;    // further checks after
};

// Returns the four bytes of v in the host's byte order, so a handler reading the payload as an
// int32 gets v back. For example, Int32(2) as an exit payload yields a power-down code of 2.
std::vector<unsigned char> Int32(std::int32_t v)
{
    std::vector<unsigned char> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

class LoopTest : public testing::Test {
protected:
    // A failing ASSERT here stops SetUp, and the test body does not run. hDvr, hMsg, pcmplayer and
    // g_RecvBuffer are declared outside the fixture. Pointing g_RecvBuffer at m_buffer makes the
    // receive buffer the same memory Run fills for each message.
    void SetUp() override
    {
        ASSERT_EQ(SetupInit(), 0);
        zvtest::ObserveDevices();
        DvrCoreReset();
        DvrCfgSetDefaults();
        hDvr = DvrCreate(nullptr);
        ASSERT_NE(hDvr, nullptr);
        hMsg = DVRMessageCreate(DVR_MSG_COUNT, DVR_MSG_SIZE);
        pcmplayer = DVRPCMPlayer_Open(22050, 1, 16);
        g_RecvBuffer = m_buffer;
        Fresh();
    }
    // Every row starts from the same state; only the loop's own flag (first
    // GPS fix) carries over from row to row.
    void Fresh()
    {
        DvrCfgSetDefaults();
        BboxAppReset();
        FileManageStop();
        // No row starts with a card mounted. A row that needs one mounts it in its own setup, as
        // MountedCardWithoutStorage does.
        board_umount2("/mnt/mmc", 0);
        // Zero clears preview-only mode; rows that test preview-only behaviour set it to 1
        // themselves.
        g_prev_start = 0;
        g_MsgReadyFlag = 0;
        g_PowerDownCode = 0;
        // An empty dvr_last_error lets the failing rows compare the exact text their handler wrote
        // with EXPECT_STREQ.
        std::memset(dvr_last_error, 0, sizeof dvr_last_error);
        std::memset(&g_DispParam, 0, sizeof g_DispParam);
        // Zeroing and then reinitialising gives every display and picture-in-picture row the same
        // starting windows, whatever an earlier row set.
        dvr_display_param_init(&g_DispParam);
        g_pBbAppInst->silentRestart = 0;
        g_pBbAppInst->osdStatus = 0;
        // Rows treat 1 as the driving value. Entering parking expects 2, and leaving expects 1
        // again, or 0 when recStart is 0.
        g_pBbAppInst->dvrMode = 1;
        g_pBbSetupInst->securityLed = 0;
        g_pBbSetupInst->parkingLed = 0;
        g_pBbSetupInst->eventBeep = 0;
        g_pBbSetupInst->parkingMotion = 0;
        g_pBbSetupInst->voiceRecording = 1;
        // Level 3 is the starting point of the volume rows, which expect SetAlsaVolume at twenty
        // times the level. Up from 3 gives level 4 and 80, down gives 2 and 40, and the
        // card-inserted row sets 60 for level 3. At 5 and at 0 only the beep plays.
        g_pBbSetupInst->speakerVolume = 3;
    }
    // Stops the file manager before destroying the message queue. It then clears the call log and
    // any forced results, so the next test starts with default call outcomes.
    void TearDown() override
    {
        FileManageStop();
        DVRMessageDestroy(hMsg);
        DvrCoreReset();
        DvrCfgSetDefaults();
        standin::ClearCalls();
        standin::ResetResults();
        SetupExit();
        SetupRemoveShared();
        ZVBBIpcRemoveAll();
    }

    void Run(const Row& row)
    {
        // Every failure reported inside this call carries the row's name.
        SCOPED_TRACE(row.name);
        // The order matters. State is reset, call results return to their defaults, the row's
        // setup runs, and only then is the log cleared. This keeps calls made by setup itself,
        // such as board_mount or BboxAppModeControl, out of the expected actions.
        Fresh();
        standin::ResetResults();
        if (row.given)
            row.given();
        standin::ClearCalls();
        // Set to 1 before each message so that a row not expecting an end can check the handler
        // left it at 1.
        brun = 1;
        // Zeroing the whole buffer gives every row the same bytes past its payload. A path payload
        // such as "/usr/new.cfg", twelve bytes with no terminator, is therefore followed by a zero
        // byte.
        std::memset(m_buffer, 0, sizeof m_buffer);
        if (!row.payload.empty())
            std::memcpy(m_buffer, row.payload.data(), row.payload.size());
        DvrMsg message{row.id, m_buffer, static_cast<std::int32_t>(row.payload.size())};
        // Capture covers only the single handler call, so m_out holds exactly what this message
        // printed, for the row's checks to search.
        testing::internal::CaptureStdout();
        DvrLoopResult result = DvrLoopHandleMessage(&message);
        m_out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Actions(), row.calls);
        // ends is checked twice: through the returned result and through brun being cleared.
        EXPECT_EQ(result == DVR_LOOP_END, row.ends);
        EXPECT_EQ(brun == 0, row.ends);
        if (row.then)
            row.then();
    }

    // The configuration rows write files through m_root.host, and the handler opens the same file
    // from the board path, such as "/usr/new.cfg", carried in the payload.
    zvtest::TempBoardRoot m_root;
    zvtest::FakeEngine m_engine;
    // Backs g_RecvBuffer and the data pointer of every message built in Run.
    unsigned char m_buffer[DVR_MSG_SIZE];
    std::string m_out;
};

// With useFb at 0, the rows expect DVRIPCToUISend calls among the actions; rows without this setup
// expect none.
auto UiMode = [] { g_DvrCfg.useFb = 0; };
// A board clock a day ahead of the host's.
constexpr long long kBoardAhead = 86400LL * 1000000;
// Preview-only mode with the card back in its slot.
auto MountedCardWithoutStorage = [] {
    // The ASSERT inside this lambda returns only from the lambda. If the mount fails, the row
    // still runs and its own expectations report the outcome.
    g_prev_start = 1;
    BboxAppModeControl(BB_MODE_MEDIA_REMOVED);
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
};
// Forces the value the named call returns until the next ResetResults. The failing value depends
// on the call: 0 makes ZVDVR_StopParkRec, ZVDVR_Record or GSensorManageStart fail, while 1 makes
// BboxAppUpgrade fail.
auto Set = [](const char* name, long value) { standin::SetResult(name, value); };

}  // namespace

TEST_F(LoopTest, RecordingRows)
{
    const std::vector<Row> rows = {
        {"event in UI mode with beep and security light", DVR_EVENT, {},
            [] {
                // Beep and security light add "DVRModeLED 7" and the "DVRPCMPlayer_Play 0 1 0"
                // sound to the event. The parking event row, without them, expects only
                // "DVRModeLED 1" before ZVDVR_Event.
                UiMode();
                g_pBbSetupInst->eventBeep = 1;
                g_pBbSetupInst->securityLed = 1;
            },
            {"DvrMotionTimeClear", "DVRModeLED 1", "DVRModeLED 7", "ZVDVR_Event", "DVRPCMPlayer_Play 0 1 0",
                "DVRIPCToUISend 0x1105"},
            false,
            [] {
                // An accepted event leaves osdStatus at 3, against 2 after a continuous start and
                // 5 after parking recording starts.
                EXPECT_EQ(g_pBbAppInst->osdStatus, 3);
                EXPECT_EQ(BboxAppGetSubStatus(), BB_EVT);
            }},
        {"event in preview-only mode is ignored", DVR_EVENT, {}, [] { g_prev_start = 1; }, {}, false, nullptr},
        {"event during an event is ignored", DVR_EVENT, {}, [] { BboxAppSetSubStatus(BB_EVT); }, {}, false,
            nullptr},
        {"event while parking stops parking recording first", DVR_EVENT, {},
            [] { BboxAppSetSubStatus(BB_PARKING); },
            {"ZVDVR_StopParkRec", "DvrMotionTimeClear", "DVRModeLED 1", "ZVDVR_Event"}, false,
            [] { EXPECT_EQ(BboxAppGetSubStatus(), BB_EVT); }},
        {"event while parking, parking stop fails", DVR_EVENT, {},
            [] {
                BboxAppSetSubStatus(BB_PARKING);
                // With the stop forced to fail, the actions end right after ZVDVR_StopParkRec, and
                // the loop ends with the row's error text.
                Set("ZVDVR_StopParkRec", 0);
            },
            {"ZVDVR_StopParkRec"}, true, [] { EXPECT_STREQ(dvr_last_error, "DvrStopParkRec() error!"); }},
        {"sensor data reaches the engine when ready", DVR_GSENSOR_DATA, std::vector<unsigned char>(16, 1),
            [] { g_MsgReadyFlag = 1; }, {"ZVDVR_PutData 16"}, false, nullptr},
        {"GPS data is dropped when not ready", DVR_GPS_DATA, std::vector<unsigned char>(16, 1),
            [] { g_MsgReadyFlag = 0; }, {}, false, nullptr},
        {"continuous start", DVR_INF_START, {}, [] { g_pBbAppInst->dvrMode = 0; },
            {"DVRPCMPlayer_Play 5 0 0", "ZVDVR_StartInfRec", "DVRModeLED 0"}, false,
            [] {
                // Continuous start moves dvrMode from 0 to 1 and sets both status and sub-status
                // to BB_INF.
                EXPECT_EQ(BboxAppGetStatus(), BB_INF);
                EXPECT_EQ(BboxAppGetSubStatus(), BB_INF);
                EXPECT_EQ(g_pBbAppInst->dvrMode, 1);
                EXPECT_EQ(g_pBbAppInst->osdStatus, 2);
            }},
        {"continuous start in preview-only mode", DVR_INF_START, {}, [] { g_prev_start = 1; }, {}, false, nullptr},
        {"continuous stop", DVR_INF_STOP, {}, nullptr, {"ZVDVR_StopInfRec", "DVRModeLED 2"},
            false, [] { EXPECT_EQ(BboxAppGetSubStatus(), BB_RDY); }},
        {"parking recording from normal mode with both lights", DVR_PARK_START, {},
            [] {
                // Normal mode puts a continuous recording in place, so the handler stops it first
                // with ZVDVR_StopInfRec; the failing parking row, without this mode, has no such
                // stop. The parking light adds "DVRModeLED 8" after "DVRModeLED 1".
                BboxAppModeControl(BB_MODE_NORMAL);
                g_pBbSetupInst->securityLed = 1;
                g_pBbSetupInst->parkingLed = 1;
            },
            {"ZVDVR_StopInfRec", "DVRModeLED 1", "DVRModeLED 8", "ZVDVR_StartParkRec"}, false,
            [] {
                EXPECT_EQ(g_pBbAppInst->osdStatus, 5);
                EXPECT_EQ(BboxAppGetSubStatus(), BB_PARKING);
            }},
        {"parking recording while buffering is ignored", DVR_PARK_START, {}, [] { BboxAppSetStatus(BB_BUF); }, {},
            false, nullptr},
        {"parking recording when already parking", DVR_PARK_START, {}, [] { BboxAppSetSubStatus(BB_PARKING); }, {},
            false, nullptr},
        {"parking recording fails", DVR_PARK_START, {}, [] { Set("ZVDVR_StartParkRec", 0); },
            {"DVRModeLED 1", "ZVDVR_StartParkRec"}, true,
            [] { EXPECT_STREQ(dvr_last_error, "DvrStartParkRec() error!"); }},
        {"parking stop without parking", DVR_PARK_STOP, {}, nullptr, {}, false, nullptr},
        {"parking stop", DVR_PARK_STOP, {},
            [] {
                // The security light adds "DVRModeLED 7" after "DVRModeLED 0" when the parking
                // recording stops.
                BboxAppSetSubStatus(BB_PARKING);
                g_pBbSetupInst->securityLed = 1;
            },
            {"ZVDVR_StopParkRec", "DvrMotionTimeClear", "DVRModeLED 0", "DVRModeLED 7"}, false,
            [] {
                EXPECT_EQ(BboxAppGetSubStatus(), BB_RDY);
                EXPECT_EQ(g_pBbAppInst->osdStatus, 4);
                // Fresh set the ready flag to 0, so this shows that stopping parking sets it.
                EXPECT_EQ(g_MsgReadyFlag, 1);
            }},
        {"start in UI mode", DVR_START, {}, UiMode,
            {"ZVDVR_SetLinkToStreaming 0", "ZVDVR_SetDisplayParam 0,0,480x320,1,0,/dev/fb0 240,0,240x160,1,1,/dev/fb0",
                "ZVDVR_SetParam rec=0", "ZVDVR_Record", "DVRModeLED 0", "DVRPCMPlayer_Play 5 0 0", "LogPut Recording Start",
                "DVRIPCToUISend 0x1101"},
            false, [] { EXPECT_EQ(g_MsgReadyFlag, 1); }},
        {"start with a failing display", DVR_START, {}, [] { Set("ZVDVR_SetDisplayParam", 0); },
            {"ZVDVR_SetLinkToStreaming 0", "ZVDVR_SetDisplayParam 0,0,480x320,1,0,/dev/fb0 240,0,240x160,1,1,/dev/fb0"},
            true, [] { EXPECT_STREQ(dvr_last_error, "ZVDVR_SetDisplayParam() error!"); }},
        {"start with a failing engine", DVR_START, {}, [] { Set("ZVDVR_Record", 0); },
            {"ZVDVR_SetLinkToStreaming 0", "ZVDVR_SetDisplayParam 0,0,480x320,1,0,/dev/fb0 240,0,240x160,1,1,/dev/fb0",
                "ZVDVR_SetParam rec=0", "ZVDVR_Record"},
            true, [] { EXPECT_STREQ(dvr_last_error, "DvrStart() error!"); }},
        {"stop in UI mode", DVR_STOP, {}, UiMode,
            {"DVRPCMPlayer_Play 6 1 1", "ZVDVR_Stop 2147483647", "DVRModeLED 2", "DVRModeLED 9", "LogPut Recording Stop",
                "DVRIPCToUISend 0x1102"},
            false, [] { EXPECT_EQ(g_MsgReadyFlag, 0); }},
        {"stop after a silent restart plays nothing", DVR_STOP, {}, [] { g_pBbAppInst->silentRestart = 1; },
            {"ZVDVR_Stop 2147483647", "DVRModeLED 2", "DVRModeLED 9", "LogPut Recording Stop"}, false, nullptr},
        {"direct stop", DVR_STOP_DIRECT, {}, UiMode,
            {"ZVDVR_Stop 0", "DVRModeLED 2", "DVRModeLED 9", "LogPut Recording Stop", "DVRIPCToUISend 0x1102"}, false,
            nullptr},
        {"exit with a power-down code", DVR_EXIT, Int32(2), nullptr, {}, true,
            [] { EXPECT_EQ(g_PowerDownCode, 2); }},
        {"exit without a payload", DVR_EXIT, {}, nullptr, {}, true, [] { EXPECT_EQ(g_PowerDownCode, 0); }},
        {"user recording start", DVR_USER_REC_START, {}, nullptr,
            {"ZVDVR_StartUserRec 60000"}, false, [] { EXPECT_EQ(BboxAppGetSubStatus(), BB_EVT); }},
        // A recording that cannot start leaves no manual or event state
        // behind: later events, parking and driving still act.
        {"user recording the engine refuses", DVR_USER_REC_START, {},
            [] {
                // Normal mode sets the sub-status to BB_INF first. After the refused start it must
                // still read BB_INF, not BB_EVT as in the accepted user recording row.
                BboxAppModeControl(BB_MODE_NORMAL);
                Set("ZVDVR_StartUserRec", 0);
            },
            {"ZVDVR_StartUserRec 60000"}, false, [] { EXPECT_EQ(BboxAppGetSubStatus(), BB_INF); }},
        {"event the engine refuses in UI mode", DVR_EVENT, {},
            [] {
                // In UI mode the refused event still sends 0x1106 and 0x1105 and restores
                // "DVRModeLED 0". The sub-status then returns to the BB_INF and osdStatus 2 that
                // normal mode left.
                UiMode();
                BboxAppModeControl(BB_MODE_NORMAL);
                Set("ZVDVR_Event", 0);
            },
            {"DvrMotionTimeClear", "DVRModeLED 1", "ZVDVR_Event", "DVRModeLED 0", "DVRIPCToUISend 0x1106",
                "DVRIPCToUISend 0x1105"},
            false,
            [] {
                EXPECT_EQ(BboxAppGetSubStatus(), BB_INF);
                EXPECT_EQ(g_pBbAppInst->osdStatus, 2);
            }},
        {"user recording stop", DVR_USER_REC_STOP, {}, nullptr, {"ZVDVR_StopUserRec"}, false, nullptr},
        {"storage error ends the daemon", DVR_FILEMAN_ERROR, {}, nullptr, {"DVRPCMPlayer_Play 22 1 0"}, true,
            [] { EXPECT_STREQ(dvr_last_error, "DVR_FILEMAN_ERROR"); }},
        {"signal in UI mode", DVR_SIGNAL, {}, UiMode, {"LogPut Recording Error", "DVRIPCToUISend 0x1104"}, true,
            nullptr},
        {"signal in stand-alone mode", DVR_SIGNAL, {}, nullptr, {"LogPut Recording Error"}, true, nullptr},
    };
    for (const Row& row : rows)
        Run(row);
}

TEST_F(LoopTest, ParkingRows)
{
    // The entry row with this zero cause expects parkEntryCause 0, while the entry row sent
    // without a payload expects 1.
    std::vector<unsigned char> causeZero = Int32(0);
    const std::vector<Row> rows = {
        {"enter parking with motion detection, rear camera on USB", DVR_GSENSOR_MOVEMENT_IN, causeZero,
            [] {
                // Motion detection adds "ZVDVR_EnableMD 0 1" to the entry, and UiMode adds the
                // closing 0x1107 message to the UI.
                UiMode();
                g_MsgReadyFlag = 1;
                g_DvrCfg.videoUvc[1] = 1;
                g_pBbSetupInst->parkingMotion = 1;
            },
            {"ZVDVR_StopInfRec", "CameraParkingIn 0", "GSensorManageStop", "GSensorManageStart",
                "EnmClear", "ZVDVR_EnableMD 0 1", "DVRPCMPlayer_Play 10 1 0",
                "LogPut " + kDashes, "LogPut Enter Parking Mode", "DVRIPCToUISend 0x1107"},
            false,
            [] {
                // Entering parking moves dvrMode from 1 to 2 and sets both statuses to BB_MD.
                EXPECT_EQ(g_pBbAppInst->dvrMode, 2);
                EXPECT_EQ(BboxAppGetStatus(), BB_MD);
                EXPECT_EQ(BboxAppGetSubStatus(), BB_MD);
                EXPECT_EQ(g_pBbAppInst->parkEntryCause, 0);
                EXPECT_EQ(g_pBbAppInst->osdStatus, 4);
                EXPECT_EQ(g_MsgReadyFlag, 1);
            }},
        {"leave parking turns motion detection off again", DVR_GSENSOR_MOVEMENT_OUT, {},
            [] {
                // dvrMode 2 marks the device as parking, which the "leave parking when not
                // parking" row shows is needed before leaving. With motion detection active,
                // "ZVDVR_EnableMD 0 0" follows the parking stop.
                UiMode();
                g_MsgReadyFlag = 1;
                g_pBbAppInst->dvrMode = 2;
                g_DvrCfg.videoUvc[1] = 1;
                BboxAppSetMDActive(1);  // parking entered with motion detection
            },
            {"ZVDVR_StopParkRec", "DvrMotionTimeClear", "ZVDVR_EnableMD 0 0", "CameraParkingOut 0", "GSensorManageStop",
                "GSensorManageStart", "ZVDVR_StartInfRec", "DVRModeLED 0",
                "DVRPCMPlayer_Play 11 1 0", "LogPut Exit Parking Mode", "LogPut " + kDashes, "DVRIPCToUISend 0x118"},
            false,
            [] {
                // Leaving returns dvrMode to 1, status to BB_INF and osdStatus to 2.
                EXPECT_EQ(g_pBbAppInst->dvrMode, 1);
                EXPECT_EQ(g_pBbAppInst->osdStatus, 2);
                EXPECT_EQ(BboxAppGetStatus(), BB_INF);
            }},
        {"enter parking without motion detection", DVR_GSENSOR_MOVEMENT_IN, {},
            [] {
                // Without UiMode and parkingMotion there is neither an EnableMD call nor a UI
                // message, and the board clock runs a day ahead for the timestamp check.
                g_MsgReadyFlag = 1;
                g_pBbAppInst->dvrMode = 1;
                SimSetClockOffsetUs(kBoardAhead);
            },
            {"ZVDVR_StopInfRec", "CameraParkingIn 0", "GSensorManageStop", "GSensorManageStart",
                "EnmClear", "DVRPCMPlayer_Play 10 1 0",
                "LogPut " + kDashes, "LogPut Enter Parking Mode"},
            false,
            [] {
                // Outside UI mode, osdStatus stays 0 instead of the 4 of the UI-mode entry, and
                // both statuses remain BB_RDY.
                EXPECT_EQ(g_pBbAppInst->parkEntryCause, 1);
                EXPECT_EQ(g_pBbAppInst->osdStatus, 0);
                // The parking period is timed on the board's clock.
                EXPECT_NEAR(g_pBbAppInst->parkStartTime, static_cast<double>(board_time()), 2.0);
                // The offset is undone inside the row's own checks. Run always reaches them
                // because its earlier checks are non-fatal EXPECTs, so later rows see the normal
                // clock.
                SimSetClockOffsetUs(0);
                EXPECT_EQ(BboxAppGetStatus(), BB_RDY);
                EXPECT_EQ(BboxAppGetSubStatus(), BB_RDY);
            }},
        {"enter parking twice is ignored", DVR_GSENSOR_MOVEMENT_IN, {},
            [] {
                // At 2 the device already counts as parking, so a second entry makes no calls.
                g_MsgReadyFlag = 1;
                g_pBbAppInst->dvrMode = 2;
            },
            {}, false, nullptr},
        {"enter parking while not ready is ignored", DVR_GSENSOR_MOVEMENT_IN, {}, [] { g_MsgReadyFlag = 0; },
            {}, false, nullptr},
        {"enter parking, G-sensor restart fails", DVR_GSENSOR_MOVEMENT_IN, {},
            [] {
                // With the G-sensor restart forced to fail, the actions stop after
                // GSensorManageStart and the loop ends.
                g_MsgReadyFlag = 1;
                Set("GSensorManageStart", 0);
            },
            {"ZVDVR_StopInfRec", "CameraParkingIn 0", "GSensorManageStop", "GSensorManageStart"}, true,
            [] { EXPECT_STREQ(dvr_last_error, "GSensorManageStart() error!"); }},
        {"leave parking with recstart 0", DVR_GSENSOR_MOVEMENT_OUT, {},
            [] {
                // With recStart at 0, the exit expects "DVRModeLED 2" and "DVRModeLED 9" where the
                // first leave row had "DVRModeLED 0", and dvrMode ends at 0 instead of 1.
                g_MsgReadyFlag = 1;
                g_pBbAppInst->dvrMode = 2;
                g_DvrCfg.recStart = 0;
                SimSetClockOffsetUs(kBoardAhead);
            },
            {"ZVDVR_StopParkRec", "DvrMotionTimeClear", "CameraParkingOut 0", "GSensorManageStop", "GSensorManageStart",
                "ZVDVR_StartInfRec", "DVRModeLED 2", "DVRModeLED 9", "DVRPCMPlayer_Play 11 1 0",
                "LogPut Exit Parking Mode", "LogPut " + kDashes},
            false,
            [] {
                EXPECT_EQ(g_pBbAppInst->dvrMode, 0);
                EXPECT_NEAR(g_pBbAppInst->parkEndTime, static_cast<double>(board_time()), 2.0);
                SimSetClockOffsetUs(0);
            }},
        {"leave parking when not parking", DVR_GSENSOR_MOVEMENT_OUT, {},
            [] {
                // dvrMode 1 is not parking, so leaving makes no calls.
                g_MsgReadyFlag = 1;
                g_pBbAppInst->dvrMode = 1;
            },
            {}, false, nullptr},
        {"leave parking during an event", DVR_GSENSOR_MOVEMENT_OUT, {},
            [] {
                // An event in progress blocks leaving parking.
                g_MsgReadyFlag = 1;
                g_pBbAppInst->dvrMode = 2;
                BboxAppSetSubStatus(BB_EVT);
            },
            {}, false, nullptr},
        {"leave parking while not ready", DVR_GSENSOR_MOVEMENT_OUT, {},
            [] {
                // Without the ready flag, leaving makes no calls even while parking.
                g_MsgReadyFlag = 0;
                g_pBbAppInst->dvrMode = 2;
            },
            {}, false, nullptr},
    };
    for (const Row& row : rows)
        Run(row);
}

TEST_F(LoopTest, DeviceAndSettingRows)
{
    // Ten int32 values fill the 40-byte payload. Values one to four and six to nine reappear as x,
    // y, width and height in the two expected windows, 10,20,300x200 and 330,5,150x100.
    std::vector<unsigned char> pip(40, 0);
    std::int32_t windows[10] = {0, 10, 20, 300, 200, 0, 330, 5, 150, 100};
    std::memcpy(pip.data(), windows, sizeof windows);
    const std::vector<Row> rows = {
        {"display change", DVR_DISPLAY, {}, [] { g_DvrCfg.displayOn[1] = 0; },
            {"ZVDVR_SetDisplayParam 0,0,480x320,1,0,/dev/fb0 240,0,240x160,1,1,/dev/fb0"}, false, nullptr},
        {"picture in picture", DVR_PIP_SET, pip, nullptr,
            {"ZVDVR_SetDisplayParam 10,20,300x200,1,0,/dev/fb0 330,5,150x100,1,1,/dev/fb0"}, false,
            [] {
                // The same numbers land in g_DispParam: window 0 takes x 10 and height 200, and
                // window 1 takes x 330 and width 150.
                EXPECT_EQ(g_DispParam.window[0].x, 10);
                EXPECT_EQ(g_DispParam.window[0].height, 200);
                EXPECT_EQ(g_DispParam.window[1].x, 330);
                EXPECT_EQ(g_DispParam.window[1].width, 150);
            }},
        {"picture in picture with a short payload is ignored", DVR_PIP_SET, std::vector<unsigned char>(8, 1), nullptr,
            {}, false, nullptr},
        {"GPS start", DVR_GPS_START, {}, nullptr, {"GpsManageStart"}, false, nullptr},
        {"GPS start fails", DVR_GPS_START, {}, [] { Set("GpsManageStart", 0); }, {"GpsManageStart"}, true,
            [] { EXPECT_STREQ(dvr_last_error, "GpsManageStart() error!"); }},
        {"G-sensor start", DVR_GSEN_START, {}, nullptr, {"GSensorManageStart"}, false, nullptr},
        {"sound for the missing card", DVR_PCM_WARNING_SD_REMOVED, {}, nullptr, {"DVRPCMPlayer_Play 15 0 0"}, false,
            nullptr},
        {"card back in stand-alone mode", DVR_SD_INSERTED, {}, MountedCardWithoutStorage,
            {"BboxAppUpgrade", "SetAlsaMute 2 0", "SetAlsaVolume 0 60"}, false,
            [] {
                // The card row clears preview-only mode, stops reporting the media as removed,
                // creates the file manager and sets the ready flag.
                EXPECT_EQ(g_prev_start, 0);
                EXPECT_FALSE(BboxAppisMediaRemoved());
                EXPECT_NE(pDvrFileman, nullptr);
                EXPECT_EQ(g_MsgReadyFlag, 1);
            }},
        {"card back but not mounted", DVR_SD_INSERTED, {}, [] { g_prev_start = 1; }, {}, true,
            [] {
                // With no card mounted, preparing to record fails, the loop ends, and no file
                // manager exists.
                EXPECT_STREQ(dvr_last_error, "BboxAppPrepareRecord() error!");
                EXPECT_EQ(pDvrFileman, nullptr);
            }},
        {"card back with an upgrade", DVR_SD_INSERTED, {},
            [] {
                // Reuses the mounted-card setup, then forces BboxAppUpgrade to return 1, so the
                // actions end after it and the loop ends.
                MountedCardWithoutStorage();
                Set("BboxAppUpgrade", 1);
            },
            {"BboxAppUpgrade"}, true,
            [] { EXPECT_STREQ(dvr_last_error, "BboxAppUpgrade() error!"); }},
        {"TV cable in UI mode", DVR_TVOUT_DETECTED, {}, UiMode, {"DVRIPCToUISend 0x1109"}, false, nullptr},
        {"TV cable in stand-alone mode on the LCD", DVR_TVOUT_DETECTED, {}, nullptr, {"BboxAppChangeDisplay 0"}, false,
            nullptr},
        {"TV cable out in UI mode", DVR_TVOUT_REMOVED, {}, UiMode, {"DVRIPCToUISend 0x110A"}, false, nullptr},
        {"TV cable out in stand-alone mode on the TV", DVR_TVOUT_REMOVED, {},
            [] { std::strcpy(g_DvrCfg.displayType, "NTSC"); }, {"BboxAppChangeDisplay 1"}, false, nullptr},
        {"TV cable out while on the LCD", DVR_TVOUT_REMOVED, {}, nullptr, {}, false, nullptr},
        {"lane warning enable", DVR_LDWS_ENABLE, {}, [] { g_DvrCfg.ldwsEnable = 1; }, {"DvrLdwsEnable 1"}, false,
            nullptr},
        {"lane warning enable when on", DVR_LDWS_ENABLE, {},
            [] {
                // The feature is on and the state query answers 1, so enabling again makes no
                // DvrLdwsEnable call. The query itself is filtered out by IsQuery.
                g_DvrCfg.ldwsEnable = 1;
                Set("DvrLdwsGetState", 1);
            },
            {}, false, nullptr},
        {"lane warning disable", DVR_LDWS_DISABLE, {},
            [] {
                // With the query answering 1, disabling calls DvrLdwsEnable 0.
                g_DvrCfg.ldwsEnable = 1;
                Set("DvrLdwsGetState", 1);
            },
            {"DvrLdwsEnable 0"}, false, nullptr},
        {"lane warning without the feature", DVR_LDWS_ENABLE, {}, nullptr, {}, false, nullptr},
        {"lane warning left", DVR_LDWS_WARN_LEFT, {}, [] { g_DvrCfg.ldwsEnable = 1; }, {"DVRPCMPlayer_Play 2 1 0"},
            false, nullptr},
        {"lane warning right without the feature", DVR_LDWS_WARN_RIGHT, {}, nullptr, {}, false, nullptr},
        {"watchdog", DVR_WDT_KICK, {}, nullptr, {"McuWdtReset 30"}, false, nullptr},
        {"GPS connected", DVR_GPS_CONNECTED, {}, nullptr, {"DVRModeLED 3"}, false, nullptr},
        {"GPS unfixed", DVR_GPS_UNFIXED, {}, nullptr, {"DVRModeLED 3"}, false, nullptr},
        {"GPS disconnected", DVR_GPS_DISCONNECTED, {}, nullptr, {"DVRModeLED 5"}, false, nullptr},
        {"first GPS fix", DVR_GPS_FIXED, {}, nullptr, {"DVRModeLED 4", "DVRPCMPlayer_Play 17 1 0"}, false, nullptr},
        {"second GPS fix is not announced", DVR_GPS_FIXED, {}, nullptr, {"DVRModeLED 4"}, false, nullptr},
        {"microphone on", DVR_MIC_ON, {},
            [] {
                // Starting from 0, turning the microphone on unmutes with "SetAlsaMute 2 0" and
                // sets the value to 1. The next row relies on Fresh's value of 1 to expect no
                // calls.
                UiMode();
                g_pBbSetupInst->voiceRecording = 0;
            },
            {"SetAlsaMute 2 0", "DVRIPCToUISend 0x110B", "DVRPCMPlayer_Play 8 1 0"}, false,
            [] { EXPECT_EQ(g_pBbSetupInst->voiceRecording, 1); }},
        {"microphone on when on", DVR_MIC_ON, {}, nullptr, {}, false, nullptr},
        {"microphone off", DVR_MIC_OFF, {}, nullptr, {"SetAlsaMute 2 1", "DVRPCMPlayer_Play 9 1 0"}, false,
            [] { EXPECT_EQ(g_pBbSetupInst->voiceRecording, 0); }},
        {"volume up", DVR_VOL_UP, {}, UiMode,
            {"SetAlsaVolume 0 80", "DVRIPCToUISend 0x110B", "DVRPCMPlayer_Play 1 1 0"}, false,
            [] { EXPECT_EQ(g_pBbSetupInst->speakerVolume, 4); }},
        {"volume up at 5 keeps 5 and beeps", DVR_VOL_UP, {}, [] { g_pBbSetupInst->speakerVolume = 5; },
            {"DVRPCMPlayer_Play 1 1 0"}, false, [] { EXPECT_EQ(g_pBbSetupInst->speakerVolume, 5); }},
        {"volume down", DVR_VOL_DOWN, {}, nullptr, {"SetAlsaVolume 0 40", "DVRPCMPlayer_Play 1 1 0"}, false,
            [] { EXPECT_EQ(g_pBbSetupInst->speakerVolume, 2); }},
        {"volume down at 0", DVR_VOL_DOWN, {}, [] { g_pBbSetupInst->speakerVolume = 0; }, {"DVRPCMPlayer_Play 1 1 0"},
            false, [] { EXPECT_EQ(g_pBbSetupInst->speakerVolume, 0); }},
        {"format reminder", DVR_PCM_REMINDER, {}, nullptr, {"DVRPCMPlayer_Play 22 1 0"}, false, nullptr},
    };
    // Row order matters here. The two GPS fix rows share the loop's first-fix flag, which Fresh
    // does not reset, so the announcing row must come before the silent one.
    for (const Row& row : rows)
        Run(row);
}

TEST_F(LoopTest, FlagAndConfigurationRows)
{
    // Enabling external processing sets extProc and prints two lines ending in "\n\r\n", which the
    // checks find in the captured output.
    Run({"external processing", DVR_EXTPROC_ENABLE, {}, nullptr, {}, false, [this] {
             EXPECT_EQ(g_DvrCfg.extProc, 1);
             EXPECT_NE(m_out.find("DVR external processing enabled\n\r\n"), std::string::npos);
             EXPECT_NE(m_out.find("DVR write disabled\n\r\n"), std::string::npos);
         }});
    // The file begins with DVR_CFG_HEADER and sets evtsec to 12345, which must reach
    // g_DvrCfg.evtSec after the update.
    zvtest::WriteFile(m_root.host("/usr/new.cfg"), std::string(DVR_CFG_HEADER) + "\nevtsec=12345\n");
    std::string path = "/usr/new.cfg";
    // The payload holds the path's bytes without a terminator; the zero after them comes from Run
    // clearing m_buffer.
    Run({"configuration update", DVR_CFG_UPDATE, std::vector<unsigned char>(path.begin(), path.end()), nullptr, {},
        false, [this] {
            EXPECT_EQ(g_DvrCfg.evtSec, 12345);
            EXPECT_NE(m_out.find("DVR update configuration file(/usr/new.cfg)\n"), std::string::npos);
        }});
    std::string missing = "/usr/missing.cfg";
    // A path to no file fails to parse and, unlike most failures here, does not end the loop.
    Run({"configuration update with a missing file", DVR_CFG_UPDATE,
        std::vector<unsigned char>(missing.begin(), missing.end()), nullptr, {}, false,
        [this] { EXPECT_NE(m_out.find("DVR parse_cfg failed\n"), std::string::npos); }});
    // Sends 128 bytes of 'a' with no zero inside the payload, and expects a parse failure rather
    // than an end. Run's copy needs DVR_MSG_SIZE to be at least 128.
    Run({"a full 128-byte path without NUL stays bounded", DVR_CFG_UPDATE, std::vector<unsigned char>(128, 'a'),
        nullptr, {}, false,
        [this] { EXPECT_NE(m_out.find("DVR parse_cfg failed\n"), std::string::npos); }});
}

TEST_F(LoopTest, IdsWithoutAHandlerEndTheDaemon)
{
    // Each listed id, including 0 and a negative value, ends the loop, prints the unknown-message
    // text and leaves that text in dvr_last_error.
    for (std::int32_t id : {4, 20, 21, 25, 26, 27, 28, 31, 32, 35, 56, 0, -7}) {
        // The row keeps only name.c_str(), so the string must outlive Run; it lives until the end
        // of this loop pass.
        std::string name = "id " + std::to_string(id);
        // id is captured by value, so the checks build the text for this pass's id.
        Run({name.c_str(), id, {}, nullptr, {}, true, [this, id] {
                 std::string text = "unknown msg received (" + std::to_string(id) + ")";
                 EXPECT_NE(m_out.find(text + ".. error. will be destroy\n"), std::string::npos) << m_out;
                 EXPECT_EQ(std::string(dvr_last_error), text);
             }});
    }
}

namespace {
// The value FakeClock returns; each test sets it before installing FakeClock as the loop's
// millisecond time source.
long g_fakeNow = 0;
long FakeClock()
{
    return g_fakeNow;
}
}  // namespace

TEST_F(LoopTest, RunTimeEndsTheLoopBeforeReceiving)
{
    // The loop reads time from FakeClock until nullptr is passed after DvrMainLoop returns.
    DVRSetmsTimeSource(FakeClock);
    g_RunTime = 60000;
    // 60001 is one past the run time of 60000, so the loop stops before taking any message.
    g_fakeNow = 60001;
    DvrMsg exitMessage{DVR_WDT_KICK, nullptr, 0};
    // A DVR_WDT_KICK is queued. Its handler would record "McuWdtReset 30", so an empty action list
    // shows it was never received.
    DVRMessageSend(hMsg, &exitMessage);
    standin::ClearCalls();
    testing::internal::CaptureStdout();
    DvrMainLoop();
    std::string out = testing::internal::GetCapturedStdout();
    DVRSetmsTimeSource(nullptr);
    EXPECT_NE(out.find("ZVDVR Auto Timeout. Exit\n"), std::string::npos);
    EXPECT_STREQ(dvr_last_error, "Auto Timeout!");
    EXPECT_EQ(brun, 0);
    EXPECT_EQ(Actions(), Calls{});  // the waiting message was not taken
}

TEST_F(LoopTest, MessagesAreHandledInOrderAndTimeOutsRefreshTheScreen)
{
    DVRSetmsTimeSource(FakeClock);
    g_RunTime = 60000;
    // 59000 is below the run time, so the loop keeps receiving until a message ends it.
    g_fakeNow = 59000;
    for (std::int32_t id : {DVR_WDT_KICK, DVR_GPS_CONNECTED}) {
        DvrMsg m{id, nullptr, 0};
        DVRMessageSend(hMsg, &m);
    }
    std::int32_t code = 1;
    // The exit carries the four bytes of code 1, which become g_PowerDownCode.
    DvrMsg exitMessage{DVR_EXIT, &code, 4};
    DVRMessageSend(hMsg, &exitMessage);
    standin::ClearCalls();
    testing::internal::CaptureStdout();
    DvrMainLoop();
    testing::internal::GetCapturedStdout();
    // The two messages are handled in the order sent, and the exit after them ends the loop with
    // no further calls.
    EXPECT_EQ(standin::Calls(), (Calls{"McuWdtReset 30", "DVRModeLED 3"}));
    EXPECT_EQ(g_PowerDownCode, 1);

    // An empty queue times out once (one real second), refreshes the screen,
    // and the run time found past on the next pass ends the loop.
    brun = 1;
    standin::ClearCalls();
    std::thread advance;
    testing::internal::CaptureStdout();
    // The time source is a lambda without captures, so its counter must be a static local it can
    // reach without capturing. It is reset to 0 so that the first read of this run returns 59000.
    static std::atomic<int> calls{0};
    calls = 0;
    // The first read returns 59000, under the run time, so the loop waits on the empty queue.
    // Every later read returns 60001, so the check after the time-out ends the loop.
    DVRSetmsTimeSource([] { return ++calls > 1 ? 60001L : 59000L; });
    DvrMainLoop();
    testing::internal::GetCapturedStdout();
    DVRSetmsTimeSource(nullptr);
    // The only call is osd_prepare from the single time-out; no message was handled.
    EXPECT_EQ(standin::Calls(), (Calls{"osd_prepare"}));
}
