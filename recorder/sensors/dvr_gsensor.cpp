// The G-sensor task: start, stop, the 50 ms cycle and its messages.
#include "dvr_task.h"
#include "dvr_gsensor.h"

#include "app_blackbox.h"
#include "board.h"
#include "dvr_config.h"
#include "dvr_main.h"
#include "dvr_time.h"
#include "gsensor_drv.h"
#include "hvbbsetup.h"

#include <fcntl.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kCycleMs = 50;
// Consecutive failed reads before the chip is enabled again: 20 cycles of at least 50 ms, about 1
// s.
constexpr int kFailuresBeforeReset = 20;
// Stream number handed to BboxAppWriteDataStream for each reading.
constexpr int kDataGSensor = 2;

std::atomic<bool> g_GSensorRun{false};
std::atomic<DVR_MSG_HANDLE> g_queue{nullptr};
pthread_t g_task;
// g_taskExists is touched only by the start and stop calls on the main thread.
bool g_taskExists = false;

// The board's tasks ran on 16 KiB stacks; DvrTaskStart gives a PC build
// (and the sanitizers) the room printf and static TLS need.
constexpr int kStack = 16 * 1024;

// dvrMode 2 is taken as parking; without a status record the mode counts as normal.
bool Parking()
{
    return g_pBbAppInst && g_pBbAppInst->dvrMode == 2;
}

void Post(DVR_MSG_HANDLE queue, std::int32_t id, const void* data, int size)
{
    DvrMsg message{id, const_cast<void*>(data), size};
    DVRMessageSend(queue, &message);
}

void* Task(void*)
{
    pthread_setname_np(pthread_self(), "zv-gsensor");
    GSensorRun run;
    // The queue is copied once, so every post of this run goes to the queue given at start.
    run.queue = g_queue;
    run.fd = board_open("/dev/spidev0.0", O_RDWR);
    if (run.fd < 0) {
        std::printf("can't open spi device: %s\n", std::strerror(errno));
        // The recorder cannot work without its impact sensor: end it the
        // way a terminate signal does, so the files on the card are closed.
        DvrSetLastError("can't open spi device");
        Post(run.queue, DVR_SIGNAL, nullptr, 0);
        return nullptr;
    }
    std::printf("spi handle is [%d]\n", run.fd);
    GSensorRunBegin(&run, DVRGetmsTime());
    while (g_GSensorRun) {
        GSensorRunCycle(&run, DVRGetmsTime());
        // The pause comes after the cycle's work, so one period is 50 ms plus the read and
        // detection time.
        struct timespec pause{0, kCycleMs * 1000000L};
        nanosleep(&pause, nullptr);
    }
    g_queue = nullptr;
    board_close(run.fd);
    return nullptr;
}

}  // namespace

// Without a setup record, zero sensitivities and thresholds go to GSensorLevels, which picks the
// parking or driving set from the current mode.
void GetTriggerLevel(int level[3])
{
    int driving[3] = {0, 0, 0};
    int parking[3] = {0, 0, 0};
    int drivingSensitivity = 0;
    int parkingSensitivity = 0;
    if (g_pBbSetupInst) {
        const BbSetupRecord& s = *g_pBbSetupInst;
        drivingSensitivity = s.drivingSensitivity;
        parkingSensitivity = s.parkingSensitivity;
        driving[0] = s.drivingThresholdX;
        driving[1] = s.drivingThresholdY;
        driving[2] = s.drivingThresholdZ;
        parking[0] = s.parkingThresholdX;
        parking[1] = s.parkingThresholdY;
        parking[2] = s.parkingThresholdZ;
    }
    GSensorLevels(Parking(), drivingSensitivity, driving, parkingSensitivity, parking, level);
}

void GSensorRunBegin(GSensorRun* run, long now)
{
    if (cur_gsensor_drv)
        cur_gsensor_drv->enable(run->fd);
    std::printf("GSensorTask Started\n");
    GSensorConfig config{};
    GetTriggerLevel(config.level);
    for (int axis = 0; axis < 3; ++axis)
        config.threshold[axis] = config.level[axis] * 10 / 18;
    std::printf("Trigger G x=%d y=%d z=%d\n", config.level[0], config.level[1], config.level[2]);
    std::printf("Trigger D x=%d y=%d z=%d\n", config.threshold[0], config.threshold[1], config.threshold[2]);
    if (g_pBbSetupInst) {
        config.autoEnter = g_pBbSetupInst->parkingAutoEnter;
        // Minutes to milliseconds: a parking time of 5 gives 300000 ms.
        config.stillMs = static_cast<long>(g_pBbSetupInst->parkingTime) * 60000L;
    }
    config.eventMs = g_DvrCfg.evtSec;
    run->detector.start(config, now);
    run->failures = 0;
}

void GSensorRunCycle(GSensorRun* run, long now)
{
    GSensorDrv* drv = cur_gsensor_drv;
    if (!drv)
        return;
    int x = 0, y = 0, z = 0;
    // A read of 0 or fewer bytes counts as a failure; only an unbroken run of 20 re-enables the
    // chip, since any good read resets the count.
    int length = drv->read_xyz(&x, &y, &z, str_gsensor);
    if (length <= 0) {
        if (++run->failures >= kFailuresBeforeReset) {
            std::printf("G-Sensor Error\r\n");
            drv->enable(run->fd);
            run->failures = 0;
        }
        return;
    }
    len_gsensor = length;
    run->failures = 0;
    GSensorSituation situation{Parking(), BboxAppGetSubStatus(), g_MsgReadyFlag != 0};
    GSensorNotice notice;
    // The sample goes to the data track only when reading() returns true; the notice it fills is
    // handled below either way.
    if (run->detector.reading(now, x, y, z, situation, &notice))
        BboxAppWriteDataStream(kDataGSensor, str_gsensor, length);
    if (!situation.msgReady)
        return;  // the detector has moved on as if the notice was posted
    switch (notice.kind) {
    case GSENSOR_EVENT: {
        // Four bytes: the event kind and the three axis ranges, each cut to its low 8 bits.
        unsigned char payload[4] = {static_cast<unsigned char>(notice.eventKind),
            static_cast<unsigned char>(notice.range[0]), static_cast<unsigned char>(notice.range[1]),
            static_cast<unsigned char>(notice.range[2])};
        Post(run->queue, DVR_EVENT, payload, sizeof payload);
        break;
    }
    case GSENSOR_MOVEMENT_IN: {
        std::int32_t enter = 1;
        Post(run->queue, DVR_GSENSOR_MOVEMENT_IN, &enter, sizeof enter);
        break;
    }
    case GSENSOR_MOVEMENT_OUT:
        Post(run->queue, DVR_GSENSOR_MOVEMENT_OUT, nullptr, 0);
        break;
    case GSENSOR_NONE:
        break;
    }
}

int GSensorManageStart(DVR_MSG_HANDLE queue)
{
    g_queue = queue;
    // The driver is selected on every call, even when the task is already running.
    virtual_drv_select();
    if (!g_taskExists) {
        g_GSensorRun = true;
        g_taskExists = DvrTaskStart(&g_task, Task, nullptr, kStack) == 0;
        if (!g_taskExists)
            g_GSensorRun = false;
    }
    return g_taskExists ? 1 : 0;
}

void GSensorManageStop()
{
    g_GSensorRun = false;
    if (g_taskExists) {
        pthread_join(g_task, nullptr);
        g_taskExists = false;
    }
}
