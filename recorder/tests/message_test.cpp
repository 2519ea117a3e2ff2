// The internal message queue: bounds, order, time-out, and senders on other
// threads.
#include "dvr_message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Packs the id, the data pointer and the byte count into a DvrMsg and hands it to DVRMessageSend.
// The tests read 1 as accepted and 0 as refused. The const_cast is only there to fit the struct's
// non-const field; the first test shows that the queue keeps its own copy of the bytes.
int Send(DVR_MSG_HANDLE q, int id, const void* data = nullptr, int size = 0)
{
    DvrMsg m{id, const_cast<void*>(data), size};
    return DVRMessageSend(q, &m);
}

// One receive result. The data is built from the message's reported size, not from a terminator,
// so payloads without a trailing zero compare exactly.
struct Received {
    int ok;
    int id;
    std::string data;
};

Received Receive(DVR_MSG_HANDLE q, int timeoutMs, int capacity = 128)
{
    // The buffer always has at least one byte, so data() points somewhere valid even when the
    // capacity is 0 or negative. The capacity still goes into the message unchanged.
    std::vector<char> buffer(capacity > 0 ? capacity : 1);
    DvrMsg m{0, buffer.data(), capacity};
    int ok = DVRMessageReceive(q, &m, timeoutMs);
    // On failure the buffer is never read and the data stays empty.
    return {ok, m.id, ok ? std::string(buffer.data(), m.size) : std::string()};
}

}  // namespace

TEST(DvrMessage, DeliversInOrderWithCopiedData)
{
    DVR_MSG_HANDLE q = DVRMessageCreate(10, 128);
    ASSERT_NE(q, nullptr);
    char data[] = "first";
    ASSERT_EQ(Send(q, DVR_EVENT, data, 5), 1);
    // The sent bytes are overwritten after the send. Still reading "first" proves the queue copied
    // them at send time.
    std::strcpy(data, "XXXXX");  // the queue holds its own copy
    ASSERT_EQ(Send(q, DVR_EXIT), 1);
    ASSERT_EQ(Send(q, DVR_SIGNAL), 1);
    Received a = Receive(q, 100);
    EXPECT_EQ(a.ok, 1);
    EXPECT_EQ(a.id, DVR_EVENT);
    EXPECT_EQ(a.data, "first");
    Received b = Receive(q, 100);
    EXPECT_EQ(b.id, DVR_EXIT);
    // A message sent with size 0 comes back with empty data.
    EXPECT_EQ(b.data, "");
    EXPECT_EQ(Receive(q, 100).id, DVR_SIGNAL);
    DVRMessageDestroy(q);
}

// With 10 nodes, sends of ids 100..109 fill the queue. The eleventh is refused and prints the
// full-queue line.
TEST(DvrMessage, EleventhMessageIntoAFullQueueFails)
{
    DVR_MSG_HANDLE q = DVRMessageCreate(10, 128);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Send(q, 100 + i), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Send(q, 200), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DVRMessageSend msg queue full\n");
    // Taking one frees one place; the lost message never shows up.
    EXPECT_EQ(Receive(q, 100).id, 100);
    // Once id 100 is taken, one node is free. Id 201 fits and queues behind 101..109, while 200 is
    // gone for good.
    EXPECT_EQ(Send(q, 201), 1);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(Receive(q, 100).id, 100 + i);
    EXPECT_EQ(Receive(q, 100).id, 201);
    // All 11 accepted messages have been taken, so a 10 ms wait on the empty queue returns 0.
    EXPECT_EQ(Receive(q, 10).ok, 0);
    DVRMessageDestroy(q);
}

TEST(DvrMessage, RefusesDataAboveTheNodeSize)
{
    DVR_MSG_HANDLE q = DVRMessageCreate(10, 128);
    std::vector<char> data(129, 'a');
    testing::internal::CaptureStdout();
    // With a node size of 128, 129 bytes are refused and exactly 128 are accepted: the bound is
    // inclusive.
    EXPECT_EQ(Send(q, DVR_CFG_UPDATE, data.data(), 129), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DVRMessageSend data size is too big max(128) cur(129)\n");
    EXPECT_EQ(Send(q, DVR_CFG_UPDATE, data.data(), 128), 1);
    Received r = Receive(q, 100);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.data.size(), 128u);
    DVRMessageDestroy(q);
}

TEST(DvrMessage, MessageBiggerThanTheReceiveBufferIsDroppedNotLeaked)
{
    DVR_MSG_HANDLE q = DVRMessageCreate(2, 128);
    char data[64] = {};
    ASSERT_EQ(Send(q, 1, data, 64), 1);
    testing::internal::CaptureStdout();
    // A 64-byte message into a 16-byte buffer fails. The message is still taken off the queue, as
    // the two sends below on a two-node queue show.
    EXPECT_EQ(Receive(q, 100, 16).ok, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DVRMessageReceive timeout(100) invalid size(16) datasize(64)\n");
    // Both nodes are free again.
    EXPECT_EQ(Send(q, 2), 1);
    EXPECT_EQ(Send(q, 3), 1);
    // Message 1 does not come back; the next one out is 2.
    EXPECT_EQ(Receive(q, 100).id, 2);
    DVRMessageDestroy(q);
}

TEST(DvrMessage, ReceiveTimesOutWhenEmpty)
{
    DVR_MSG_HANDLE q = DVRMessageCreate(10, 128);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Receive(q, 100).ok, 0);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The lower bound of 90 leaves room for coarse timers. The upper bound of 2000 only catches a
    // wait that never ends.
    EXPECT_GE(waited.count(), 90);
    EXPECT_LT(waited.count(), 2000);
    DVRMessageDestroy(q);
}

TEST(DvrMessage, BadArgumentsAreRefused)
{
    DvrMsg m{1, nullptr, 0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(DVRMessageSend(nullptr, &m), 0);
    EXPECT_EQ(DVRMessageReceive(nullptr, &m, 10), 0);
    DVR_MSG_HANDLE q = DVRMessageCreate(1, 8);
    EXPECT_EQ(DVRMessageSend(q, nullptr), 0);
    EXPECT_EQ(DVRMessageReceive(q, nullptr, 10), 0);
    // The output is searched rather than compared whole, because the four refused calls may print
    // more lines than the three checked.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DVRMessageSend invalid msg handle\n"), std::string::npos);
    EXPECT_NE(out.find("DVRMessageReceive invalid msg handle\n"), std::string::npos);
    EXPECT_NE(out.find("DVRMessageSend invalid arguments"), std::string::npos);
    DVRMessageDestroy(q);
    // Destroying a null handle is expected to return quietly.
    DVRMessageDestroy(nullptr);
}

TEST(DvrMessage, SendersOnOtherThreadsReachTheReceiverInTheirOwnOrder)
{
    DVR_MSG_HANDLE q = DVRMessageCreate(10, 128);
    const int perSender = 500;
    // Each sender sends its base id with a 4-byte counter from 0 to 499.
    auto sender = [q](int base) {
        for (int i = 0; i < perSender;) {
            std::int32_t value = i;
            // A refused send (queue full) does not advance i, so every value is sent exactly once,
            // in order.
            if (Send(q, base, &value, sizeof value))
                ++i;
            else
                std::this_thread::yield();  // full: the receiver catches up
        }
    };
    // Captured only to swallow the full-queue lines the senders cause.
    testing::internal::CaptureStdout();  // "queue full" lines
    std::thread a(sender, 1000);
    std::thread b(sender, 2000);
    int next[2] = {0, 0};
    for (int got = 0; got < 2 * perSender;) {
        std::int32_t value = -1;
        DvrMsg m{0, &value, sizeof value};
        // A 2 s silence ends the loop early instead of hanging. The missing messages then show up
        // in the checks on next below.
        if (!DVRMessageReceive(q, &m, 2000))
            break;
        // Id 1000 maps to slot 0; anything else maps to slot 1.
        int k = m.id == 1000 ? 0 : 1;
        // Each sender's counters must arrive in order with no gaps. Messages from the two senders
        // may still interleave freely.
        EXPECT_EQ(value, next[k]);
        next[k] = value + 1;
        ++got;
    }
    a.join();
    b.join();
    testing::internal::GetCapturedStdout();
    // Both slots reaching 500 means all 1000 messages arrived.
    EXPECT_EQ(next[0], perSender);
    EXPECT_EQ(next[1], perSender);
    DVRMessageDestroy(q);
}
