// The IPC task's command table (every command of channel 0xA000 in both
// settings, and the records it refuses), the aging commander, and the task
// running on the real channels.
#include "ipc_fixture.h"

#include "board.h"
#include "dvr_log.h"

#include <sys/mount.h>

#include <algorithm>
#include <functional>

namespace {

using zvtest::Int32;
using zvtest::Posted;

// One case for IpcCommandTest::Run: the record's id and data, the setting to use, an optional step
// before the record, whether DvrIpcHandle must return 1, the exact posts expected in order, and
// text the output must contain.
struct CommandRow {
    const char* name;
    std::int32_t id;
    std::vector<unsigned char> data;
    bool standAlone;
    std::function<void()> given;
    bool taken;
    std::vector<Posted> posted;
    const char* printed;  // null: not checked
};

// INT_MIN is the default so that Record can tell "no length given" apart from every length a test
// passes, including -1 and INT_MAX.
const int kDataSize = -0x7FFFFFFF - 1;  // the length of the data given

// Builds a zeroed record and cuts data to the record's field, while length keeps whatever was
// given, so a test can make the length and the bytes disagree.
ZVBBIpcMsg Record(std::int32_t id, const std::vector<unsigned char>& data, int length = kDataSize)
{
    ZVBBIpcMsg m;
    std::memset(&m, 0, sizeof m);
    m.id = id;
    m.length = length != kDataSize ? length : static_cast<int>(data.size());
    if (!data.empty())
        std::memcpy(m.data, data.data(), data.size() < sizeof m.data ? data.size() : sizeof m.data);
    return m;
}

// Forty bytes made of ten 32-bit values, the exact size the display-set command accepts; the
// malformed rows use 39 and 41 bytes.
std::vector<unsigned char> Window()
{
    std::vector<unsigned char> b(40);
    const std::int32_t v[10] = {0, 11, 22, 333, 444, 0, 55, 66, 177, 188};
    std::memcpy(b.data(), v, 40);
    return b;
}

std::vector<unsigned char> Text(const char* text)
{
    // The terminating zero is part of the data, so "/usr/x.cfg" gives eleven bytes and the length
    // counts it.
    return std::vector<unsigned char>(text, text + std::strlen(text) + 1);
}

// Serves as the "during an event" condition of the parking rows, which expect the record to be
// taken but nothing posted.
auto SubStatus9 = [] { BboxAppSetSubStatus(9); };
auto AccHigh = [] { SimGpioDriveInput(201, 1); };
auto AccLow = [] { SimGpioDriveInput(201, 0); };

class IpcCommandTest : public zvtest::DeviceFixture {
protected:
    // Switches setting only when the row's setting differs, because switching re-runs init_pin;
    // then clears results, sub-status and the ready flag so earlier rows do not leak in.
    void Run(const CommandRow& row)
    {
        SCOPED_TRACE(row.name);
        if (row.standAlone != (g_DvrCfg.useFb != 0)) {
            exit_pin();
            g_DvrCfg.useFb = row.standAlone ? 1 : 0;
            ASSERT_EQ(init_pin(), 0);
        }
        standin::ResetResults();
        BboxAppSetSubStatus(0);
        g_MsgReadyFlag = 0;
        if (row.given)
            row.given();
        // This marker shows whether the handler wrote dvr_last_error. A taken record must leave
        // "IPC: " plus the id as eight hex digits (id 0x1006 would format as "IPC: 00001006"); a
        // refused one leaves the marker.
        std::strcpy(dvr_last_error, "before");
        ZVBBIpcMsg record = Record(row.id, row.data);
        // Capturing only around the call means the printed check sees just this record's lines.
        testing::internal::CaptureStdout();
        int taken = DvrIpcHandle(&record);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(taken, row.taken ? 1 : 0) << out;
        // Drain empties the queue, so the next row starts with no leftover posts; ids, data and
        // order must all match.
        EXPECT_EQ(Drain(), row.posted);
        if (row.printed) {
            EXPECT_NE(out.find(row.printed), std::string::npos) << out;
        }
        char expected[DVR_LAST_ERROR_SIZE];
        std::snprintf(expected, sizeof expected, "IPC: %08X", static_cast<unsigned>(row.id));
        EXPECT_STREQ(dvr_last_error, row.taken ? expected : "before");
    }
};

}  // namespace

TEST_F(IpcCommandTest, UiSettingCommands)
{
    // Run clears g_MsgReadyFlag, so these rows show the commands post even while messages are
    // held.
    const std::vector<CommandRow> rows = {
        {"start", ZVBB_DVR_START, {}, false, nullptr, true, {{DVR_START, {}}},
            "DVRIPCTask received DVR START message\n"},
        {"stop", ZVBB_DVR_STOP, {}, false, nullptr, true, {{DVR_STOP, {}}}, "DVRIPCTask received DVR STOP message\n"},
        {"exit", ZVBB_DVR_EXIT, {}, false, nullptr, true, {{DVR_EXIT, {}}}, nullptr},
        {"configuration update only prints", ZVBB_DVR_CFG_UPDATE, Text("/usr/x.cfg"), false, nullptr, true, {},
            "DVRIPCTask received DVR Configuration update message\npath : /usr/x.cfg\n"},
        {"display set carries both windows", ZVBB_DVR_DISPLAY_SET, Window(), false, nullptr, true,
            {{DVR_PIP_SET, Window()}}, nullptr},
        {"TV-out detected", ZVBB_DVR_TVOUT_DETECTED, {}, false, nullptr, true, {{DVR_TVOUT_DETECTED, {}}}, nullptr},
        {"TV-out removed", ZVBB_DVR_TVOUT_REMOVED, {}, false, nullptr, true, {{DVR_TVOUT_REMOVED, {}}}, nullptr},
        {"parking in", ZVBB_DVR_PARKING_IN, {}, false, nullptr, true, {{DVR_GSENSOR_MOVEMENT_IN, Int32(0)}}, nullptr},
        {"parking in during an event is dropped", ZVBB_DVR_PARKING_IN, {}, false, SubStatus9, true, {}, nullptr},
        {"parking out", ZVBB_DVR_PARKING_OUT, {}, false, nullptr, true, {{DVR_GSENSOR_MOVEMENT_OUT, {}}}, nullptr},
        {"parking out during an event is dropped", ZVBB_DVR_PARKING_OUT, {}, false, SubStatus9, true, {}, nullptr},
        {"microphone on", ZVBB_DVR_MIC_ON, {}, false, nullptr, true, {{DVR_MIC_ON, {}}}, nullptr},
        {"microphone off", ZVBB_DVR_MIC_OFF, {}, false, nullptr, true, {{DVR_MIC_OFF, {}}}, nullptr},
        {"volume up", ZVBB_DVR_VOL_UP, {}, false, nullptr, true, {{DVR_VOL_UP, {}}}, nullptr},
        {"volume down", ZVBB_DVR_VOL_DOWN, {}, false, nullptr, true, {{DVR_VOL_DOWN, {}}}, nullptr},
        {"mounted with ignition on records", ZVBB_MOUNT_DONE, {}, false, AccHigh, true,
            {{DVR_SD_INSERTED, {}}, {DVR_INF_START, {}}}, nullptr},
        {"mounted with ignition off parks", ZVBB_MOUNT_DONE, {}, false, AccLow, true,
            {{DVR_SD_INSERTED, {}}, {DVR_GSENSOR_MOVEMENT_IN, Int32(0)}}, nullptr},
        {"mount failure only prints", ZVBB_MOUNT_FAIL, {}, false, nullptr, true, {},
            "DVRIPCTask received ZVBB_MOUNT_FAIL message\n"},
        {"streaming front", ZVSS_SEND_DATA_FRONT, {}, false, nullptr, true, {},
            "DVRIPCTask received ZVSS_SEND_DATA_FRONT message\n"},
        {"streaming rear", ZVSS_SEND_DATA_REAR, {}, false, nullptr, true, {},
            "DVRIPCTask received ZVSS_SEND_DATA_REAR message\n"},
        {"motion detection on", ZVSS_MD_ENABLE, {}, false, nullptr, true, {{DVR_LDWS_ENABLE, {}}},
            "DVRIPCTask received ZVSS_MD_ENABLE message\n"},
        {"motion detection off", ZVSS_MD_DISABLE, {}, false, nullptr, true, {{DVR_LDWS_DISABLE, {}}},
            "DVRIPCTask received ZVSS_MD_DISABLE message\n"},
        {"card removed is bbui's business", ZVBB_SD_REMOVED, {}, false, nullptr, true, {}, nullptr},
        {"card inserted is bbui's business", ZVBB_SD_INSERTED, {}, false, nullptr, true, {}, nullptr},
        {"other card notices are ignored", 0x7005, {}, false, nullptr, true, {}, nullptr},
        {"fragmentation advice", ZVBB_CHK_FRAG_RESULT, Int32(1), false, nullptr, true, {},
            "CHK_FRAG : need to format : 1 (1:format , 0:not format )\n"},
    };
    // Rows share one fixture in order: GPIO levels driven by a given step stay in place for later
    // rows, since Run does not reset them.
    for (const CommandRow& row : rows)
        Run(row);
}

TEST_F(IpcCommandTest, StandAloneIgnoresTheUisCommands)
{
    // Only the parking command still posts here; start, stop and exit are taken (1 is returned)
    // but post nothing.
    const std::vector<CommandRow> rows = {
        {"start", ZVBB_DVR_START, {}, true, nullptr, true, {}, nullptr},
        {"stop", ZVBB_DVR_STOP, {}, true, nullptr, true, {}, nullptr},
        {"exit", ZVBB_DVR_EXIT, {}, true, nullptr, true, {}, nullptr},
        {"parking in still acts", ZVBB_DVR_PARKING_IN, {}, true, nullptr, true,
            {{DVR_GSENSOR_MOVEMENT_IN, Int32(0)}}, nullptr},
    };
    for (const CommandRow& row : rows)
        Run(row);
}

TEST_F(IpcCommandTest, MalformedRecordsAreRefusedAndChangeNothing)
{
    // One byte past the 40 the display set needs.
    std::vector<unsigned char> long41(41, 1);
    // Every refused row expects no posts and dvr_last_error still at "before"; id 0x1006 prints as
    // 4102 in decimal.
    const std::vector<CommandRow> rows = {
        {"unknown id", 0x1006, {}, false, nullptr, false, {}, "DVRIPCTask received unknown message(4102)\n"},
        {"reply id of the UI channel", ZVBB_UI_REC_START, {}, false, nullptr, false, {}, "unknown message"},
        {"start with data", ZVBB_DVR_START, Int32(1), false, nullptr, false, {}, "refused"},
        {"display set one byte short", ZVBB_DVR_DISPLAY_SET, std::vector<unsigned char>(39, 1), false, nullptr,
            false, {}, "refused"},
        {"display set one byte long", ZVBB_DVR_DISPLAY_SET, long41, false, nullptr, false, {}, "refused"},
        {"aging command without its id", ZVBB_DVR_AGING_CMD, {}, false, nullptr, false, {}, "refused"},
        {"configuration update without a path", ZVBB_DVR_CFG_UPDATE, {}, false, nullptr, false, {}, "refused"},
        {"fragmentation advice too long", ZVBB_CHK_FRAG_RESULT, std::vector<unsigned char>(8, 0), false, nullptr,
            false, {}, "refused"},
        {"card removed with data, stand-alone", ZVBB_SD_REMOVED, Int32(0), true, nullptr, false, {}, "refused"},
    };
    for (const CommandRow& row : rows)
        Run(row);
    // Lengths outside the record: the data cannot be trusted at all.
    for (int length : {-1, 257, 0x7FFFFFFF}) {
        ZVBBIpcMsg m = Record(ZVBB_DVR_CFG_UPDATE, Text("/usr/x.cfg"), length);
        testing::internal::CaptureStdout();
        EXPECT_EQ(DvrIpcHandle(&m), 0) << length;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("refused"), std::string::npos) << length << ": " << out;
        EXPECT_TRUE(Drain().empty());
    }
    // A null record is refused with 0.
    EXPECT_EQ(DvrIpcHandle(nullptr), 0);
}

TEST_F(IpcCommandTest, CardRemovedAndInsertedInTheStandAloneSetting)
{
    // The card notices act only in the stand-alone setting; in the UI setting the table rows show
    // them taken without effect.
    StandAlone();
    SimCardInsert();
    // The card is mounted first so that the removal has something to unmount.
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
    ZVBBIpcMsg removed = Record(ZVBB_SD_REMOVED, {});
    testing::internal::CaptureStdout();
    ASSERT_EQ(DvrIpcHandle(&removed), 1);
    testing::internal::GetCapturedStdout();
    // The recording stops at once and the daemon ends without a power-down
    // code, so it restarts while power is present.
    EXPECT_EQ(Drain(), (std::vector<Posted>{{DVR_STOP_DIRECT, {}}, {DVR_EXIT, {}}}));
    EXPECT_FALSE(IsMount("/mnt/mmc"));
    const auto calls = standin::Calls();
    // Returns a call's index in the log, or the log's size when the call is absent; the second
    // check then proves LogStop was present, since a missing entry would equal calls.size().
    auto at = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
    EXPECT_LT(at("LogPut Remove MMC/SD card"), at("LogStop"));
    EXPECT_LT(at("LogStop"), static_cast<long>(calls.size()));

    standin::ClearCalls();
    // With ignition high, the insertion posts the recording start after the card notice, and
    // accInput reads back as 1.
    SimGpioDriveInput(201, 1);
    ZVBBIpcMsg inserted = Record(ZVBB_SD_INSERTED, {});
    testing::internal::CaptureStdout();
    ASSERT_EQ(DvrIpcHandle(&inserted), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(IsMount("/mnt/mmc"));
    EXPECT_EQ(Drain(), (std::vector<Posted>{{DVR_SD_INSERTED, {}}, {DVR_INF_START, {}}}));
    EXPECT_EQ(standin::Calls(), (std::vector<std::string>{"LogStart", "LogPut Insert MMC/SD card"}));
    EXPECT_EQ(g_pBbAppInst->accInput, 1);

    // Without a card nothing is mounted and nothing posted.
    ASSERT_EQ(board_umount2("/mnt/mmc", MNT_DETACH), 0);
    SimCardRemove();
    testing::internal::CaptureStdout();
    EXPECT_EQ(DvrIpcHandle(&inserted), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Drain().empty());
}

TEST_F(IpcCommandTest, AgingCommandsPostTheirIdOnlyWhenMessagesAreReady)
{
    // The commander is started on this queue before BboxAppAgingCommand posts anything; after
    // BboxAppAgingCommanderStop it posts nothing even with the ready flag set.
    ASSERT_EQ(BboxAppAgingCommanderStart(hMsg), 1);
    // The aging command carries the event id as a 32-bit value in its data, and that id is posted
    // with empty data.
    ZVBBIpcMsg m = Record(ZVBB_DVR_AGING_CMD, Int32(DVR_USER_REC_START));
    g_MsgReadyFlag = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(DvrIpcHandle(&m), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("BboxAppAgingCommand ++\n\t\t\t\t\t\t  Event(DVR_USER_REC_START/40/"), std::string::npos) << out;
    EXPECT_NE(out.find("BboxAppAgingCommand --\n"), std::string::npos);
    EXPECT_EQ(Drain(), (std::vector<Posted>{{DVR_USER_REC_START, {}}}));

    // With the ready flag clear, the event is printed as discarded and not posted.
    g_MsgReadyFlag = 0;
    testing::internal::CaptureStdout();
    BboxAppAgingCommand(DVR_EVENT);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("put to dustbin\n"), std::string::npos);
    EXPECT_TRUE(Drain().empty());

    g_MsgReadyFlag = 1;
    testing::internal::CaptureStdout();
    // An id with no name is still posted and is printed as "what msg?".
    BboxAppAgingCommand(42);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Event(what msg?/42/"), std::string::npos);
    EXPECT_EQ(Drain(), (std::vector<Posted>{{42, {}}}));

    BboxAppAgingCommanderStop();
    testing::internal::CaptureStdout();
    BboxAppAgingCommand(DVR_EVENT);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Drain().empty());
}

// The task itself: commands through channel 0xA000 reach the queue in
// order, reports reach channel 0xA003, and the task stops on request.
TEST_F(IpcCommandTest, TaskCarriesCommandsAndReportsOnTheChannels)
{
    testing::internal::CaptureStdout();
    // Output is captured from DVRIPCStart until after DVRIPCStop, so the start, unknown-message
    // and exit lines can all be checked.
    ASSERT_EQ(DVRIPCStart(hMsg), 1);
    // Commands are sent on the ZVBB_KEY_DVR handle and reports are read on the ZVBB_KEY_UI handle.
    ZVBBIpcHandle ui = ZVBBIpcCreate(ZVBB_KEY_DVR);
    ZVBBIpcHandle reports = ZVBBIpcCreate(ZVBB_KEY_UI);
    ASSERT_TRUE(ui && reports);
    // 0x4242 is unknown and prints as 16962, so four sends produce three posts, in send order.
    for (std::int32_t id : std::vector<std::int32_t>{ZVBB_DVR_MIC_OFF, 0x4242, ZVBB_DVR_STOP, ZVBB_DVR_START}) {
        ZVBBIpcMsg m = Record(id, {});
        ASSERT_TRUE(ZVBBIpcSend(ui, &m, 0));
    }
    std::vector<Posted> got;
    for (int i = 0; i < 3; ++i) {
        unsigned char buffer[DVR_MSG_SIZE];
        DvrMsg m {0, buffer, DVR_MSG_SIZE};
        // Uses a 2000 ms wait instead of Drain's zero wait, because the task delivers the posts on
        // its own schedule.
        ASSERT_EQ(DVRMessageReceive(hMsg, &m, 2000), 1);
        got.push_back({m.id, {}});
    }
    EXPECT_EQ(got, (std::vector<Posted>{{DVR_MIC_OFF, {}}, {DVR_STOP, {}}, {DVR_START, {}}}));

    const char path[] = "/mnt/mmc/NORMAL/x.avi";
    EXPECT_EQ(DVRIPCToUISend(ZVBB_UI_PARKING_OUT), 1);
    // The length excludes the terminating zero: 21 characters for this path.
    EXPECT_EQ(DVRIPCToUISend2(ZVBB_UI_FILE_MADE, path, sizeof path - 1), 1);
    // A 257-byte payload is refused with 0 and nothing is sent, which the empty receive below
    // confirms.
    EXPECT_EQ(DVRIPCToUISend2(ZVBB_UI_FILE_MADE, path, 257), 0);
    ZVBBIpcMsg r {};
    ASSERT_TRUE(ZVBBIpcRecv(reports, &r, 1000));
    EXPECT_EQ(r.id, 280);
    EXPECT_EQ(r.length, 0);
    ASSERT_TRUE(ZVBBIpcRecv(reports, &r, 1000));
    EXPECT_EQ(r.id, ZVBB_UI_FILE_MADE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data), static_cast<std::size_t>(r.length)), path);
    EXPECT_EQ(r.data[r.length], 0) << "unused bytes are zero";
    EXPECT_FALSE(ZVBBIpcRecv(reports, &r, 100)) << "the oversized report was not sent";

    DVRIPCStop();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DVRIPCTask Started\n"), std::string::npos);
    EXPECT_NE(out.find("DVRIPCTask received unknown message(16962)\n"), std::string::npos);
    EXPECT_NE(out.find("DVRIPCStop\nDVRIPCTask Exit\n"), std::string::npos) << out;
    // After the stop, ordinary reports return 0, while DVRIPCToUISendError still delivers.
    EXPECT_EQ(DVRIPCToUISend(ZVBB_UI_REC_STOP), 0) << "no report channel after the stop";
    // The exit notice opens its own handle.
    EXPECT_EQ(DVRIPCToUISendError(ZVBB_UI_DVR_EXIT), 1);
    ASSERT_TRUE(ZVBBIpcRecv(reports, &r, 1000));
    EXPECT_EQ(r.id, ZVBB_UI_DVR_EXIT);
    ZVBBIpcDestroy(ui);
    ZVBBIpcDestroy(reports);
}
