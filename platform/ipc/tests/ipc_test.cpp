/*
 * Tests the zvbbipc channels and blocks across forked processes, threads and two board roots. Each
 * test gets a fresh board root through the fixture, whose destructor removes every object that
 * board listed. Spawn forks a child that runs a lambda and exits with its result, and Wait turns
 * that result into a number the parent can check. Failure cases check both the return value and
 * that nothing reached the channel.
 */
#include "zvbbipc.h"

#include "temp_board.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <map>
#include <vector>

namespace {

// One key shared by all tests; the per-test board root keeps their channels apart.
constexpr int kKey = 0xA000;

// The record starts zeroed, so "hello" gives length 5 and a zero at data[5].
ZVBBIpcMsg Message(int id, const char* text = "")
{
    ZVBBIpcMsg msg{};
    msg.id = id;
    msg.length = static_cast<int>(std::strlen(text));
    std::memcpy(msg.data, text, msg.length);
    return msg;
}

// Runs `body` in a child process; returns its exit code.
pid_t Spawn(const std::function<int()>& body)
{
    // _exit skips atexit handlers and flushing of inherited stdio buffers, and the child never
    // unwinds into the fixture, so only the parent removes the board's objects.
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal yields -1, which no body returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Ipc : public testing::Test {
protected:
    // Runs before m_root is destroyed, so it clears the test's own board and no leftover message
    // reaches the next test.
    ~Ipc() override { ZVBBIpcRemoveAll(); }
    zvtest::TempBoardRoot m_root;
};

}  // namespace

TEST_F(Ipc, TwoProcessesExchangeMessagesInOrder)
{
    ZVBBIpcHandle reader = ZVBBIpcCreate(kKey);
    ASSERT_NE(reader, 0);
    pid_t child = Spawn([] {
        ZVBBIpcHandle h = ZVBBIpcCreate(kKey);
        for (int i = 0; i < 5; ++i) {
            ZVBBIpcMsg msg = Message(0x1100 + i, "hello");
            if (!ZVBBIpcSend(h, &msg, 0))
                return 1;
        }
        return 0;
    });
    for (int i = 0; i < 5; ++i) {
        ZVBBIpcMsg got{};
        ASSERT_TRUE(ZVBBIpcRecv(reader, &got, 2000)) << "message " << i;
        EXPECT_EQ(got.id, 0x1100 + i);
        EXPECT_EQ(got.length, 5);
        EXPECT_EQ(std::memcmp(got.data, "hello", 5), 0);
        // Bytes past the length arrive as they were sent.
        EXPECT_EQ(got.data[5], 0);
    }
    EXPECT_EQ(Wait(child), 0);
}

TEST_F(Ipc, EverySendersMessagesReachTheOneReader)
{
    ZVBBIpcHandle reader = ZVBBIpcCreate(kKey);
    std::vector<pid_t> senders;
    for (int s = 0; s < 3; ++s) {
        // Ids are s*100+i with i below 100, so sender 2's eighth message is 207: id/100 gives 2
        // and id%100 gives 7.
        senders.push_back(Spawn([s] {
            ZVBBIpcHandle h = ZVBBIpcCreate(kKey);
            for (int i = 0; i < 10; ++i) {
                ZVBBIpcMsg msg = Message(s * 100 + i);
                while (!ZVBBIpcSend(h, &msg, 0))
                    usleep(1000);  // the reader drains a full channel
            }
            return 0;
        }));
    }
    std::map<int, int> nextFrom;  // each sender's messages arrive in its order
    for (int n = 0; n < 30; ++n) {
        ZVBBIpcMsg got{};
        ASSERT_TRUE(ZVBBIpcRecv(reader, &got, 2000));
        int sender = got.id / 100;
        // Only each sender's own order is checked; senders may interleave freely.
        EXPECT_EQ(got.id % 100, nextFrom[sender]++);
    }
    for (pid_t pid : senders)
        EXPECT_EQ(Wait(pid), 0);
    // Messages arrived from all three senders.
    EXPECT_EQ(nextFrom.size(), 3u);
}

TEST_F(Ipc, ReceiveWaitsAboutItsTimeOut)
{
    ZVBBIpcHandle reader = ZVBBIpcCreate(kKey);
    ZVBBIpcMsg got{};
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ZVBBIpcRecv(reader, &got, 100));
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The bounds leave room for timer granularity and scheduling delay.
    EXPECT_GE(waited.count(), 90);
    EXPECT_LT(waited.count(), 1000);
}

TEST_F(Ipc, MessageSentBeforeTheReaderOpenedIsKept)
{
    ZVBBIpcHandle sender = ZVBBIpcCreate(kKey);
    ZVBBIpcMsg msg = Message(ZVBB_UI_DVR_EXIT);
    ASSERT_TRUE(ZVBBIpcSend(sender, &msg, 0));
    // Destroying the handle leaves the ring in shared memory, so the message survives.
    ASSERT_TRUE(ZVBBIpcDestroy(sender));

    ZVBBIpcHandle reader = ZVBBIpcCreate(kKey);  // a second handle in the same process
    ZVBBIpcMsg got{};
    ASSERT_TRUE(ZVBBIpcRecv(reader, &got, 100));
    EXPECT_EQ(got.id, ZVBB_UI_DVR_EXIT);
}

TEST_F(Ipc, FullChannelFailsAtOnceAndRecovers)
{
    ZVBBIpcHandle h = ZVBBIpcCreate(kKey);
    ZVBBIpcMsg msg = Message(1);
    int accepted = 0;
    auto start = std::chrono::steady_clock::now();
    // The 1000 cap ends the loop even if sends never failed; a full ring must refuse quickly, not
    // block.
    while (accepted < 1000 && ZVBBIpcSend(h, &msg, 0))
        ++accepted;
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(accepted, 10);
    EXPECT_LE(accepted, ZVBB_IPC_QUEUE_DEPTH);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 500);
    ZVBBIpcMsg got{};
    // One receive frees one slot, so the next send is accepted.
    ASSERT_TRUE(ZVBBIpcRecv(h, &got, 100));
    EXPECT_TRUE(ZVBBIpcSend(h, &msg, 0));
}

TEST_F(Ipc, SharedMemoryWrittenByOneProcessIsReadByAnother)
{
    // 153600 bytes, one 320x240 frame of 16-bit pixels.
    constexpr std::size_t kSize = 320 * 240 * 2;
    pid_t child = Spawn([] {
        void* address = nullptr;
        ZVBBShmHandle h = ZVBBShmCreate(ZVBB_KEY_FRAME_SHM, kSize, &address);
        if (!h)
            return 1;
        std::memset(address, 0x5A, kSize);
        static_cast<unsigned char*>(address)[kSize - 1] = 0xA5;
        // The child only detaches; the object is not unlinked, so its contents stay for the
        // parent.
        return ZVBBShmDestroy(h) ? 0 : 2;
    });
    ASSERT_EQ(Wait(child), 0);
    void* address = nullptr;
    ZVBBShmHandle h = ZVBBShmCreate(ZVBB_KEY_FRAME_SHM, kSize, &address);
    ASSERT_NE(h, 0);
    auto* bytes = static_cast<unsigned char*>(address);
    EXPECT_EQ(bytes[0], 0x5A);
    EXPECT_EQ(bytes[kSize - 1], 0xA5);
    EXPECT_TRUE(ZVBBShmDestroy(h));
    // Handles are never reused, so a second destroy fails.
    EXPECT_FALSE(ZVBBShmDestroy(h));
}

TEST_F(Ipc, TwoBoardsDoNotSeeEachOthersChannelsOrBlocks)
{
    ZVBBIpcHandle first = ZVBBIpcCreate(kKey);
    void* firstBlock = nullptr;
    ZVBBShmHandle firstShm = ZVBBShmCreate(ZVBB_KEY_FRAME_SHM, 64, &firstBlock);
    std::memset(firstBlock, 7, 64);
    {
        // A second root gives the same keys different object names, so its block starts
        // zero-filled.
        zvtest::TempBoardRoot other;
        ZVBBIpcHandle second = ZVBBIpcCreate(kKey);
        ZVBBIpcMsg msg = Message(42);
        ASSERT_TRUE(ZVBBIpcSend(second, &msg, 0));
        void* secondBlock = nullptr;
        ZVBBShmHandle secondShm = ZVBBShmCreate(ZVBB_KEY_FRAME_SHM, 64, &secondBlock);
        EXPECT_EQ(static_cast<unsigned char*>(secondBlock)[0], 0);
        ZVBBShmDestroy(secondShm);
        ZVBBIpcDestroy(second);
        // Clears the other board's objects while it is still the current one.
        ZVBBIpcRemoveAll();
    }
    // The list path and object names follow the current board, so the fixture's clean-up must find
    // this test's board again.
    m_root.select();
    ZVBBIpcMsg got{};
    EXPECT_FALSE(ZVBBIpcRecv(first, &got, 50));
    EXPECT_EQ(static_cast<unsigned char*>(firstBlock)[0], 7);
    ZVBBShmDestroy(firstShm);
}

TEST_F(Ipc, BadInputFailsAndSendsNothing)
{
    ZVBBIpcHandle h = ZVBBIpcCreate(kKey);
    ZVBBIpcHandle gone = ZVBBIpcCreate(kKey);
    ASSERT_TRUE(ZVBBIpcDestroy(gone));
    ZVBBIpcMsg tooLong = Message(1);
    // One byte over the 256-byte maximum.
    tooLong.length = 257;
    ZVBBIpcMsg negative = Message(2);
    negative.length = -1;
    ZVBBIpcMsg good = Message(3);
    // Each case must return 0; the label names the failing case.
    struct Case { const char* what; ZVBBIpcHandle handle; const ZVBBIpcMsg* record; int flags; };
    const Case cases[] = {
        {"length above 256", h, &tooLong, 0},
        {"negative length", h, &negative, 0},
        {"null record", h, nullptr, 0},
        {"null handle", 0, &good, 0},
        {"destroyed handle", gone, &good, 0},
        {"unknown handle", 987654, &good, 0},
        {"non-zero flags", h, &good, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZVBBIpcSend(c.handle, c.record, c.flags), 0) << c.what;
    ZVBBIpcMsg got{};
    // None of the rejected sends left a record in the ring.
    EXPECT_FALSE(ZVBBIpcRecv(h, &got, 20)) << "nothing was sent";
    EXPECT_FALSE(ZVBBIpcRecv(gone, &got, 0));
    EXPECT_FALSE(ZVBBIpcRecv(h, nullptr, 0));
    EXPECT_FALSE(ZVBBIpcDestroy(gone));
    EXPECT_FALSE(ZVBBIpcDestroy(0));
    void* address = reinterpret_cast<void*>(1);
    // The non-null starting value shows that a failed create clears the address.
    EXPECT_EQ(ZVBBShmCreate(ZVBB_KEY_FRAME_SHM, 0, &address), 0);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(ZVBBShmCreate(ZVBB_KEY_FRAME_SHM, 16, nullptr), 0);
}

TEST_F(Ipc, ThreadsOfOneProcessShareAChannelThroughTheirOwnHandles)
{
    ZVBBIpcHandle reader = ZVBBIpcCreate(kKey);
    constexpr int kCount = 200;
    // 200 messages exceed the 64-slot ring, so the sender must wait for the reader.
    std::thread sender([] {
        ZVBBIpcHandle h = ZVBBIpcCreate(kKey);
        for (int i = 0; i < kCount; ++i) {
            ZVBBIpcMsg msg = Message(i);
            while (!ZVBBIpcSend(h, &msg, 0))
                std::this_thread::yield();
        }
        ZVBBIpcDestroy(h);
    });
    int expected = 0;
    ZVBBIpcMsg got{};
    // A timeout ends the loop, and the final check then fails instead of the test hanging.
    while (expected < kCount && ZVBBIpcRecv(reader, &got, 2000))
        EXPECT_EQ(got.id, expected++);
    sender.join();
    EXPECT_EQ(expected, kCount);
}
