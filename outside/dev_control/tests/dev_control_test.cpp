// The card helper programs, run as the board runs them, watched through
// their channel.
#include "board.h"
#include "process_wait.h"
#include "sim_state.h"
#include "temp_board.h"
#include "zvbbipc.h"

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

pid_t Start(const std::vector<const char*>& args)
{
    std::vector<char*> argv;
    for (const char* arg : args)
        argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

int Finish(pid_t pid, int signal)
{
    if (signal)
        kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CardHelpers : public testing::Test {
protected:
    void TearDown() override { ZVBBIpcRemoveAll(); }
    // The next message on `key` within 3 s, or id 0.
    ZVBBIpcMsg Next(int key)
    {
        ZVBBIpcHandle channel = ZVBBIpcCreate(key);
        ZVBBIpcMsg message {};
        if (!ZVBBIpcRecv(channel, &message, 3000))
            message.id = 0;
        ZVBBIpcDestroy(channel);
        return message;
    }

    zvtest::TempBoardRoot m_root;
};

TEST_F(CardHelpers, MonitorReportsRemovalAndMountsAnInsertedCard)
{
    ASSERT_TRUE(SimCardState().present);
    // Mounted at boot: the monitor's start is no insertion.
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
    pid_t monitor = Start({DEV_CONTROL_PATH, "-key", "a003"});
    ASSERT_TRUE(zvtest::WaitUntilAsleep(monitor)) << "the monitor takes the slot's first look";
    SimCardRemove();
    EXPECT_EQ(Next(0xA003).id, 0x7001);
    SimCardInsert();
    EXPECT_EQ(Next(0xA003).id, 0x7002);
    EXPECT_TRUE(SimCardState().mounted);
    EXPECT_EQ(Finish(monitor, SIGQUIT), 0);
}

TEST_F(CardHelpers, OnTheRecordersChannelTheMonitorLeavesMountingToTheRecorder)
{
    SimCardRemove();
    pid_t monitor = Start({DEV_CONTROL_PATH, "-key", "a000"});
    ASSERT_TRUE(zvtest::WaitUntilAsleep(monitor));
    SimCardInsert();
    EXPECT_EQ(Next(0xA000).id, 0x7002);
    EXPECT_FALSE(SimCardState().mounted);
    EXPECT_EQ(Finish(monitor, SIGQUIT), 0);
}

// A card that arrived after the board's mount at boot and before the
// monitor's first look (a card put back while the board restarts) is
// reported at once, on either channel; on the UI's it is mounted first.
TEST_F(CardHelpers, ACardInTheSlotButNotMountedAtStartIsReported)
{
    for (const char* key : {"a000", "a003"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(SimCardState().present);
        ASSERT_FALSE(SimCardState().mounted);
        pid_t monitor = Start({DEV_CONTROL_PATH, "-key", key});
        int channel = static_cast<int>(std::strtol(key, nullptr, 16));
        EXPECT_EQ(Next(channel).id, 0x7002);
        EXPECT_EQ(SimCardState().mounted, channel == 0xA003);
        EXPECT_EQ(Finish(monitor, SIGQUIT), 0);
        board_umount2("/mnt/mmc", MNT_DETACH);
    }
}

TEST_F(CardHelpers, BadKeysAreRefused)
{
    for (const char* key : {"A003", "a03", "a0033", "g000"})
        EXPECT_EQ(Finish(Start({DEV_CONTROL_PATH, "-key", key}), 0), 2) << key;
    EXPECT_EQ(Finish(Start({DEV_CONTROL_PATH, "-k", "a003"}), 0), 2);
}

TEST_F(CardHelpers, FragmentationCheckReportsNoFormatNeeded)
{
    EXPECT_EQ(Finish(Start({CHK_FS_FRAG_PATH, "/dev/mmcblk0p1", "a000"}), 0), 0);
    ZVBBIpcMsg message = Next(0xA000);
    EXPECT_EQ(message.id, 0x8001);
    std::int32_t verdict = -1;
    std::memcpy(&verdict, message.data, 4);
    EXPECT_EQ(message.length, 4);
    EXPECT_EQ(verdict, 0);
    EXPECT_EQ(Finish(Start({CHK_FS_FRAG_PATH, "/dev/mmcblk0p1", "A000"}), 0), 2);
}

}  // namespace
