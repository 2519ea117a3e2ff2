// The log daemon: its lines and their format, what it refuses, lines kept
// while writing is stopped, a card pulled while logging, a power cut in the
// middle of a line, and the program itself with two senders.
#include "board.h"
#include "hvlog_core.h"
#include "sim_state.h"
#include "temp_board.h"
#include "zvbbipc.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every stamp comes from this one value, so the expected lines below can be written out in full
// and compared exactly.
time_t FixedClock() { return 1781000000; }  // 2026-06-09 10:13:20 UTC

// The data is zeroed first. With text, the length counts the terminating NUL, because OnMessage
// refuses a PUT whose NUL lies outside the length. Without text, the length stays 0, which START,
// STOP and EXIT require and PUT refuses.
ZVBBIpcMsg Message(int id, const char* text = nullptr)
{
    ZVBBIpcMsg m;
    std::memset(&m, 0, sizeof m);
    m.id = id;
    if (text) {
        std::strcpy(reinterpret_cast<char*>(m.data), text);
        m.length = static_cast<int>(std::strlen(text) + 1);
    }
    return m;
}

class HvLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test begins with the card present and mounted, so that kPath resolves onto the
        // simulated card.
        SimCardInsert();
        ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", MS_DIRSYNC, nullptr), 0);
    }
    void TearDown() override { ZVBBIpcRemoveAll(); }
    std::vector<std::string> Lines()
    {
        // Reads the log through its host path, not the board layer; a missing file yields no
        // lines.
        std::ifstream in(m_root.host("/.sim/card/hvlog.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Used where the trailing newline matters, which Lines() cannot show.
    std::string Raw() { return zvtest::ReadFile(m_root.host("/.sim/card/hvlog.txt")); }

    zvtest::TempBoardRoot m_root;
};

}  // namespace

TEST_F(HvLogTest, OneStampedLinePerMessageWhileStarted)
{
    HvLog log(FixedClock);
    EXPECT_EQ(log.OnMessage(Message(ZVBB_LOG_PUT, "Power On")), HvLog::Taken);
    // Before START, the PUT only waits in m_pending; the START on the next line flushes it ahead
    // of any later line.
    EXPECT_TRUE(Lines().empty()) << "nothing is written before the start";
    EXPECT_EQ(log.OnMessage(Message(ZVBB_LOG_START)), HvLog::Taken);
    // Newline and tab are below 0x20, so each becomes a space and the record stays one line.
    EXPECT_EQ(log.OnMessage(Message(ZVBB_LOG_PUT, "two\nlines\tin one")), HvLog::Taken);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"2026-06-09 10:13:20 Power On", "2026-06-09 10:13:20 two lines in one"}));
    EXPECT_EQ(log.OnMessage(Message(ZVBB_LOG_STOP)), HvLog::Taken);
    log.OnMessage(Message(ZVBB_LOG_PUT, "Insert MMC/SD card"));
    EXPECT_EQ(Lines().size(), 2u);
    // STOP closed the file, so this line waits in memory until the next START.
    EXPECT_EQ(log.Pending(), 1u);
    log.OnMessage(Message(ZVBB_LOG_START));
    EXPECT_EQ(Lines().back(), "2026-06-09 10:13:20 Insert MMC/SD card");
    EXPECT_EQ(log.OnMessage(Message(ZVBB_LOG_EXIT)), HvLog::Exit);
    EXPECT_FALSE(log.Writing());
}

TEST_F(HvLogTest, MalformedRecordsAreRefused)
{
    HvLog log(FixedClock);
    log.OnMessage(Message(ZVBB_LOG_START));
    ZVBBIpcMsg noNul = Message(ZVBB_LOG_PUT, "abc");
    noNul.length = 3;  // the NUL lies outside the length
    ZVBBIpcMsg empty = Message(ZVBB_LOG_PUT);
    ZVBBIpcMsg huge = Message(ZVBB_LOG_PUT, "abc");
    huge.length = 257;
    ZVBBIpcMsg negative = Message(ZVBB_LOG_PUT, "abc");
    // A negative length fails the m.length < 1 check before memchr could ever see it.
    negative.length = -4;
    ZVBBIpcMsg startWithData = Message(ZVBB_LOG_START, "x");
    ZVBBIpcMsg unknown = Message(0x9005);
    ZVBBIpcMsg full = Message(ZVBB_LOG_PUT);
    std::memset(full.data, 'z', sizeof full.data);
    // memchr finds no NUL in the 256 bytes, so the record is refused, not read past its end.
    full.length = 256;  // 256 characters and no room for the NUL
    for (const ZVBBIpcMsg& m : {noNul, empty, huge, negative, startWithData, unknown, full})
        EXPECT_EQ(log.OnMessage(m), HvLog::Refused) << std::hex << m.id << " " << std::dec << m.length;
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(log.Pending(), 0u);
}

TEST_F(HvLogTest, PulledCardKeepsEarlierLinesAndLaterOnesWaitForTheNextCard)
{
    HvLog log(FixedClock);
    log.OnMessage(Message(ZVBB_LOG_START));
    log.OnMessage(Message(ZVBB_LOG_PUT, "line 1"));
    log.OnMessage(Message(ZVBB_LOG_PUT, "line 2"));
    SimCardRemove();  // pulled without unmounting, while logging
    log.OnMessage(Message(ZVBB_LOG_PUT, "line 3"));
    EXPECT_EQ(log.Pending(), 1u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"2026-06-09 10:13:20 line 1", "2026-06-09 10:13:20 line 2"}));
    // The card comes back and is mounted again.
    ASSERT_EQ(board_umount2("/mnt/mmc", MNT_DETACH), 0);
    SimCardInsert();
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", MS_DIRSYNC, nullptr), 0);
    log.OnMessage(Message(ZVBB_LOG_START));
    log.OnMessage(Message(ZVBB_LOG_PUT, "line 4"));
    EXPECT_EQ(Lines().size(), 4u);
    EXPECT_EQ(Lines()[2], "2026-06-09 10:13:20 line 3");
    EXPECT_EQ(Lines()[3], "2026-06-09 10:13:20 line 4");
}

TEST_F(HvLogTest, LineCutByAPowerCutDoesNotSwallowTheNext)
{
    // The seeded log ends mid-line. Open sees a last byte other than '\n' and writes an empty
    // line, which closes "Rec" before the new entry.
    zvtest::WriteFile(m_root.host("/.sim/card/hvlog.txt"), "2026-06-09 10:00:00 Power On\n2026-06-09 10:05:00 Rec");
    HvLog log(FixedClock);
    log.OnMessage(Message(ZVBB_LOG_START));
    log.OnMessage(Message(ZVBB_LOG_PUT, "Power On"));
    EXPECT_EQ(Raw(), "2026-06-09 10:00:00 Power On\n2026-06-09 10:05:00 Rec\n2026-06-09 10:13:20 Power On\n");
}

TEST_F(HvLogTest, DaemonWritesBothSendersInOrderAndAKillLosesNoTakenLine)
{
    ZVBBIpcHandle ui = ZVBBIpcCreate(ZVBB_KEY_LOG);
    // Two handles on the one key stand for the two senders sharing the log channel.
    ZVBBIpcHandle recorder = ZVBBIpcCreate(ZVBB_KEY_LOG);
    ASSERT_TRUE(ui && recorder);
    pid_t pid = fork();
    if (pid == 0) {
        execl(HVLOG_BINARY, "hvlog", static_cast<char*>(nullptr));
        // Reached only when execl fails.
        _exit(98);
    }
    ZVBBIpcMsg start = Message(ZVBB_LOG_START);
    ASSERT_TRUE(ZVBBIpcSend(ui, &start, 0));
    const int kLines = 41;
    for (int i = 0; i < kLines; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%s %d", i % 2 ? "recorder" : "ui", i);
        ZVBBIpcMsg m = Message(ZVBB_LOG_PUT, text);
        ASSERT_TRUE(ZVBBIpcSend(i % 2 ? recorder : ui, &m, 0));
    }
    // Polls for up to 500 × 10 ms until all 41 lines are on the card.
    for (int waited = 0; waited < 500 && Lines().size() < kLines; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The power goes: the daemon dies without a word.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
    for (int i = 0; i < kLines; ++i) {
        // Skips the 19-character stamp "YYYY-MM-DD HH:MM:SS" and its following space.
        std::string tail = lines[i].substr(20);
        EXPECT_EQ(tail, (i % 2 ? "recorder " : "ui ") + std::to_string(i));
    }
    EXPECT_EQ(Raw().back(), '\n');

    // Started again, it ends on the exit message.
    pid = fork();
    if (pid == 0) {
        execl(HVLOG_BINARY, "hvlog", static_cast<char*>(nullptr));
        _exit(98);
    }
    ZVBBIpcMsg quit = Message(ZVBB_LOG_EXIT);
    // EXIT with length 0 is taken even though writing was never started; OnMessage returns Exit,
    // so the loop breaks and main returns 0.
    ASSERT_TRUE(ZVBBIpcSend(recorder, &quit, 0));
    int status = -1;
    // If the daemon never exits within 300 × 10 ms, status keeps -1 and the expectation below
    // fails.
    for (int waited = 0; waited < 300; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ZVBBIpcDestroy(ui);
    ZVBBIpcDestroy(recorder);
}
