// Reports on the UI event channel turned into user events: the table of
// ids, the data that travels with an event, unknown ids.
#include "watch_fixture.h"

#include "ui_event_data.h"

#include <cstdlib>
#include <cstring>

namespace {

// One channel report and what the watch must post for it: the id, the data bytes and the length
// claimed to Push, then the expected user event number (p1), p2 or buffer text, and p3.
struct ReportCase {
    const char* name;
    std::int32_t id;
    std::string data;
    // The claimed length can differ from data.size() and can even be negative.
    int length;
    unsigned event;
    unsigned p2;          // for events without a buffer
    std::string buffer;   // the text that travels with events 14 and 22
    unsigned p3;
};

// Builds raw bytes from ints, zeros included, where a string literal would stop at its first zero.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

TEST(WatchReports, EachReportBecomesItsUserEvent)
{
    // For the file-made rows the expected text starts 9 bytes into the data, except for the 8-byte
    // name, which is taken whole.
    const std::string longName = "123456789/mnt/mmc/EVENT/20241213/EVT_20241213_064512_F.tmp";
    const std::string full(300, 'x');
    // A claim of 1000 bytes over 300 expects 247 bytes from offset 9, so at most 256 bytes of a
    // record are used. The expected p2 of the 0x5004 to 0x5006 rows matches their four bytes read
    // least significant first.
    const ReportCase cases[] = {
        {"card removed", 0x7001, "", 0, 1, 0, "", 0},
        {"card inserted", 0x7002, "", 0, 2, 0, "", 0},
        {"recording started", 0x1101, "", 0, 3, 0, "", 0},
        {"recording stopped", 0x1102, "", 0, 4, 0, "", 0},
        {"recorder exited", 0x1103, "", 0, 5, 0, "", 0},
        {"recording error", 0x1104, "", 0, 6, 0, "", 0},
        {"event started", 0x1105, "", 0, 7, 0, "", 0},
        {"event done", 0x1106, "", 0, 8, 0, "", 0},
        {"parking in", 0x1107, "", 0, 9, 0, "", 0},
        {"parking out is 0x0118", 0x0118, "", 0, 10, 0, "", 0},
        {"TV out detected", 0x1109, "", 0, 11, 0, "", 0},
        {"TV out removed", 0x110A, "", 0, 12, 0, "", 0},
        {"settings changed", 0x110B, "", 0, 13, 0, "", 0},
        {"file made: 9 bytes before the name", 0x110C, longName, static_cast<int>(longName.size()), 14, 0,
            longName.substr(9), static_cast<unsigned>(longName.size() - 9)},
        {"file made: a short name is taken whole", 0x110C, "ABCDEFGH", 8, 14, 0, "ABCDEFGH", 8},
        {"file made: a claimed length past the record is cut", 0x110C, full, 1000, 14, 0, full.substr(9, 247), 247},
        {"file made: a negative length is empty", 0x110C, "abc", -7, 14, 0, "", 0},
        {"format reminder", 0x110D, "", 0, 15, 0, "", 0},
        {"player playing", 0x5001, Bytes({2, 0, 0, 0}), 4, 16, 0, "", 0},
        {"player stopped", 0x5002, "", 0, 17, 0, "", 0},
        {"player end of stream", 0x5003, "", 0, 18, 0, "", 0},
        {"stream length", 0x5004, Bytes({0x40, 0xE2, 0x01, 0x00}), 4, 19, 123456, "", 0},
        {"stream position", 0x5005, Bytes({0x39, 0x30, 0, 0}), 4, 20, 12345, "", 0},
        {"track count", 0x5006, Bytes({3, 0, 0, 0}), 4, 21, 3, "", 0},
        {"frame done", 0x5007, Bytes({1, 2, 3, 4, 5, 6, 7}), 7, 22, 0, Bytes({1, 2, 3, 4, 5, 6, 7}), 0},
        {"player 0x5008", 0x5008, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 4, 23, 0xFFFFFFFFu, "", 0},
        {"player exited", 0x5009, "", 0, 24, 0, "", 0},
    };
    // Each case gets a fresh fixture, so no state passes from one report to the next.
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        WatchFixture f;
        f.Prepare();
        f.b.ui.events.clear();
        f.b.channel.Push(c.id, c.data.data(), c.length);
        // RunFor(1) runs one cycle, which can also post watchdog ticks; they are filtered out
        // below.
        ASSERT_EQ(f.RunFor(1), "");
        std::vector<PostedEvent> reports;
        for (const PostedEvent& e : f.b.ui.events) {
            if (e.p1 != UI_USER_WATCHDOG)
                reports.push_back(e);
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].type, UI_EVENT_USER);
        EXPECT_EQ(reports[0].p1, c.event);
        EXPECT_EQ(reports[0].p3, c.p3);
        if (c.event != UI_USER_FILE_MADE && c.event != UI_USER_PLAYER_FRAME_DONE) {
            EXPECT_EQ(reports[0].p2, c.p2);
            continue;
        }
        // For these two events p2 is a ticket: UiEventDataTake hands the buffer to the caller, who
        // frees it, and a second take of the same ticket gives null.
        char* buffer = static_cast<char*>(UiEventDataTake(reports[0].p2));
        ASSERT_NE(buffer, nullptr);
        if (c.event == UI_USER_FILE_MADE) {
            EXPECT_EQ(std::string(buffer), c.buffer);
            EXPECT_EQ(std::strlen(buffer), c.p3);
        } else {
            // The frame data is compared over its length, not as text.
            EXPECT_EQ(std::string(buffer, c.buffer.size()), c.buffer);
        }
        std::free(buffer);
        EXPECT_EQ(UiEventDataTake(reports[0].p2), nullptr) << "a ticket is taken once";
    }
    // Once every case has taken its buffer, none is left in the table.
    EXPECT_EQ(UiEventDataPending(), 0u);
}

TEST(WatchReports, CardNoticesAreLoggedAroundTheLogDaemonsStartAndStop)
{
    WatchFixture f;
    f.Prepare();
    f.b.channel.Push(ZVBB_SD_REMOVED);
    f.b.channel.Push(ZVBB_SD_INSERTED);
    ASSERT_EQ(f.RunFor(1), "");
    // The removal is logged before the log stops, and the insertion only after it starts again.
    EXPECT_EQ(f.b.devices.calls, (std::vector<std::string> {"LogPut Remove MMC/SD card", "LogStop", "LogStart",
                                     "LogPut Insert MMC/SD card"}));
}

TEST(WatchReports, AnUnknownIdIsLoggedAndTheWatchCarriesOn)
{
    WatchFixture f;
    f.Prepare();
    f.b.channel.Push(0x1108);
    f.b.channel.Push(0x7004);
    f.b.channel.Push(ZVBB_UI_REC_START);
    // The unknown ids are reported on stderr in hex.
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.RunFor(30000), "");
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("_WatchIpc: Received unknown message (1108)"), std::string::npos) << errors;
    EXPECT_NE(errors.find("_WatchIpc: Received unknown message (7004)"), std::string::npos) << errors;
    EXPECT_EQ(f.CountUserEvents(UI_USER_REC_START), 1);
    // 30 s of cycles give at least three watchdog ticks, so the cycles went on after the unknown
    // reports.
    EXPECT_GE(f.CountUserEvents(UI_USER_WATCHDOG), 3);
    // The safeguards still act after it.
    f.b.devices.levels[WATCH_LINE_DC_DETECT] = 1;
    // Power is lost again and returns at the board's first sleep; the run must still end in
    // McuCpuReset within 4 s.
    f.b.devices.onSleep = [&] { f.b.devices.levels[WATCH_LINE_DC_DETECT] = 0; };
    EXPECT_EQ(f.RunFor(4000), "McuCpuReset");
}

TEST(WatchReports, DataOfAnEventNobodyCouldTakeIsFreed)
{
    WatchFixture f;
    f.Prepare();
    // With accept false the events cannot be posted, yet their buffers must not stay in the table.
    f.b.ui.accept = false;  // the toolkit's window is not up yet
    const char name[] = "123456789/mnt/mmc/NORMAL/a.avi";
    f.b.channel.Push(ZVBB_UI_FILE_MADE, name, sizeof name);
    // A 28-byte 0x5007 frame takes the same path as the file-made report.
    f.b.channel.Push(0x5007, name, 28);
    ASSERT_EQ(f.RunFor(1), "");
    EXPECT_EQ(UiEventDataPending(), 0u);
}

TEST(WatchReports, ReportsWhoseDataIsNeverTakenStopAtTheTableSize)
{
    WatchFixture f;
    f.Prepare();
    const char name[] = "123456789/mnt/mmc/NORMAL/a.avi";
    // Five reports more than the table has slots, and none of them is taken.
    for (int i = 0; i < UI_EVENT_DATA_SLOTS + 5; ++i)
        f.b.channel.Push(ZVBB_UI_FILE_MADE, name, sizeof name);
    ASSERT_EQ(f.RunFor(1), "");
    // Only as many events as there are slots are posted, and exactly that many buffers wait;
    // taking them all empties the table.
    EXPECT_EQ(f.CountUserEvents(UI_USER_FILE_MADE), UI_EVENT_DATA_SLOTS);
    EXPECT_EQ(UiEventDataPending(), static_cast<size_t>(UI_EVENT_DATA_SLOTS));
    for (const PostedEvent& e : f.b.ui.events) {
        if (e.p1 == UI_USER_FILE_MADE)
            std::free(UiEventDataTake(e.p2));
    }
    EXPECT_EQ(UiEventDataPending(), 0u);
}

}  // namespace
