// The motion task and its parking recording requests.
#include "dvr_task.h"
#include "dvr_motion.h"

#include "app_blackbox.h"
#include "dvr_config.h"
#include "dvr_time.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>

namespace {

constexpr int kSubBuf = 2;
// Sub-status values in which a motion starts no parking recording.
constexpr int kSubEvt = 9;

std::atomic<bool> g_run{false};
// g_mainQueue receives the start and stop requests; g_queue is the task's own queue, fed by the
// engine callbacks below.
std::atomic<DVR_MSG_HANDLE> g_mainQueue{nullptr};
std::atomic<DVR_MSG_HANDLE> g_queue{nullptr};
// Time the running parking recording was requested; 0 = none. Cleared by
// the main thread, otherwise the task's.
std::atomic<long> MDRecStart{0};
pthread_t g_task;
bool g_taskExists = false;

// The board's tasks ran on 16 KiB stacks; DvrTaskStart gives a PC build
// (and the sanitizers) the room printf and static TLS need.
constexpr int kStack = 16 * 1024;

// True only when DVRMessageSend returns exactly 1.
bool Post(DVR_MSG_HANDLE queue, int id)
{
    DvrMsg message{id, nullptr, 0};
    return DVRMessageSend(queue, &message) == 1;
}

// Returns 0 when the task's queue does not exist yet or the post fails.
int PostInternal(int id)
{
    DVR_MSG_HANDLE queue = g_queue.load();
    return queue && Post(queue, id) ? 1 : 0;
}

void* Task(void*)
{
    pthread_setname_np(pthread_self(), "zv-motion");
    std::printf("DvrMotionTask Started\n");
    unsigned char data[16];
    while (g_run) {
        DvrMsg message{0, data, sizeof data};
        // A 100 ms timeout lets the loop see a cleared run flag within that time.
        if (!DVRMessageReceive(g_queue.load(), &message, 100))
            continue;
        DvrMotionHandle(message.id, DVRGetmsTime(), g_mainQueue.load());
    }
    std::printf("DvrMotionTask Exit\n");
    g_mainQueue = nullptr;
    return nullptr;
}

}  // namespace

// A seen or ORB motion records its time and asks for a parking recording only when messages are
// ready, the sub-status is neither 2 nor 9 and none is running; MDRecStart is set only after a
// successful post, so a failed one is retried at the next motion.
void DvrMotionHandle(int id, long now, DVR_MSG_HANDLE mainQueue)
{
    switch (id) {
    case MOTION_SEEN:
    case MOTION_ORB: {
        BboxAppSetMotionDetectTime(static_cast<std::uint32_t>(now));
        int sub = BboxAppGetSubStatus();
        if (!g_MsgReadyFlag || sub == kSubBuf || sub == kSubEvt || MDRecStart != 0)
            return;
        if (Post(mainQueue, DVR_PARK_START))
            MDRecStart = now != 0 ? now : 1;  // 0 means "none running"
        else
            std::printf("Parking rec start message send error\n");
        return;
    }
    case MOTION_NONE: {
        BboxAppSetNoMotionDetectTime(static_cast<std::uint32_t>(now));
        long start = MDRecStart;
        if (!g_MsgReadyFlag || start == 0)
            return;
        // The difference is taken in 32 bits so it survives wrap-around: a start of 4294967040 and
        // a now of 256 give 512 ms.
        long elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(start));
        if (elapsed <= DVR_PARK_REC_MS)
            return;  // the engine repeats the notice
        if (Post(mainQueue, DVR_PARK_STOP))
            MDRecStart = 0;
        else
            std::printf("Parking rec stop message send error\n");
        return;
    }
    default:
        return;
    }
}

// The main queue is stored first, even when the call fails; a second call finds the task's queue
// and returns 0, and a failed thread start destroys the new queue so a later call can try again.
int DvrMotionTaskStart(DVR_MSG_HANDLE queue)
{
    g_mainQueue = queue;
    if (g_queue.load()) {
        std::printf("DvrMotionTaskStart already created Message queue\n");
        return 0;
    }
    DVR_MSG_HANDLE own = DVRMessageCreate(10, 10);
    if (!own) {
        std::printf("DvrMotionTaskStart Message queue create failed\n");
        return 0;
    }
    g_queue = own;
    if (g_taskExists) {
        std::printf("DvrMotionTaskStart already created DvrMotionTask \n");
        return 1;
    }
    g_run = true;
    g_taskExists = DvrTaskStart(&g_task, Task, nullptr, kStack) == 0;
    if (!g_taskExists) {
        g_run = false;
        g_queue = nullptr;
        DVRMessageDestroy(own);
        std::printf("DvrMotionTaskStart DvrMotionTask create failed\n");
        return 0;
    }
    return 1;
}

void DvrMotionTaskStop()
{
    g_run = false;
    if (g_taskExists) {
        pthread_join(g_task, nullptr);
        g_taskExists = false;
    }
    if (!PostInternal(MOTION_STOP))
        std::printf("DvrMotionDected message send error\n");
    // The queue stays: an engine callback may still post to it.
}

// Lets the next motion request a new parking recording, and stops the no-motion path from posting
// a stop.
void DvrMotionTimeClear()
{
    MDRecStart = 0;
}

int DVRParkingcheckStart()
{
    std::printf("DVRParkingcheckStart\n");
    return 1;
}

// Engine callbacks: each only posts its kind to the task's queue and returns 0 when that fails.
int DvrMotionDetected(void)
{
    if (!PostInternal(MOTION_SEEN)) {
        std::printf("DvrMotionDected message send error\n");
        return 0;
    }
    return 1;
}

int DvrNoMotion(void)
{
    if (!PostInternal(MOTION_NONE)) {
        std::printf("DvrNoMotion message send error\n");
        return 0;
    }
    return 1;
}

int DvrORBMotionDetected(void)
{
    if (!PostInternal(MOTION_ORB)) {
        std::printf("%s message send error\n", __func__);
        return 0;
    }
    return 1;
}
