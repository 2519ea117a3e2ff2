// The IPC task, its channels and the reports to the UI (see dvr_ipc.h).
#include "dvr_ipc.h"

#include "dvr_devtrace.h"
#include "dvr_main.h"
#include "dvr_task.h"
#include "dvr_time.h"
#include "zvbbipc.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Taken around every use of the four handles below. The IPC task takes it only once, to copy
// g_cmd.
std::mutex g_lock;  // the handles below, for senders on other threads
ZVBBIpcHandle g_cmd = 0;
ZVBBIpcHandle g_ui = 0;
ZVBBIpcHandle g_unused1 = 0;
ZVBBIpcHandle g_unused2 = 0;
pthread_t g_task;
bool g_taskRunning = false;
std::atomic<bool> g_run{false};

// Rejects a negative length, one over ZVBB_MSG_DATA_MAX, or a positive length with no data before
// touching the channel; a null handle also fails, so sends before DVRIPCStart just return 0.
int Send(ZVBBIpcHandle handle, int id, const void* data, int length)
{
    ZVBBIpcMsg record;
    std::memset(&record, 0, sizeof record);
    record.id = id;
    if (length < 0 || length > ZVBB_MSG_DATA_MAX || (length > 0 && !data)) {
        std::printf("DVRIPCSend failed!! (%X)\n", static_cast<unsigned>(id));
        return 0;
    }
    record.length = length;
    if (length > 0)
        std::memcpy(record.data, data, static_cast<std::size_t>(length));
    if (!handle || !ZVBBIpcSend(handle, &record, 0)) {
        std::printf("DVRIPCSend failed!! (%X)\n", static_cast<unsigned>(id));
        return 0;
    }
    return 1;
}

ZVBBIpcHandle Open(int key, const char* failure)
{
    ZVBBIpcHandle handle = ZVBBIpcCreate(key);
    if (!handle)
        std::printf("%s", failure);
    return handle;
}

// Each pass runs the watches first and ends the task when DvrIpcWatchPass returns 0. The receive's
// short timeout keeps the loop turning without commands, so g_run is seen soon after DVRIPCStop
// clears it.
void* IpcTask(void*)
{
    std::printf("DVRIPCTask Started\n");
    ZVBBIpcHandle channel;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        channel = g_cmd;
    }
    while (g_run.load()) {
        if (!DvrIpcWatchPass(DVRGetmsTime()))
            break;
        ZVBBIpcMsg record;
        std::memset(&record, 0, sizeof record);
        if (!ZVBBIpcRecv(channel, &record, 100))
            continue;
        DvrIpcHandle(&record);
    }
    std::printf("DVRIPCTask Exit\n");
    return nullptr;
}

}  // namespace

static int IpcStart(DVR_MSG_HANDLE queue);

int DVRIPCStart(DVR_MSG_HANDLE queue)
{
    // The observer of dvr_devtrace may replace the start's result.
    return static_cast<int>(DvrDeviceNote("DVRIPCStart", IpcStart(queue)));
}

static int IpcStart(DVR_MSG_HANDLE queue)
{
    DvrIpcSetQueue(queue);
    // The watch lock is never taken under g_lock (the watches send reports).
    if (!g_taskRunning)
        DvrIpcResetWatch();
    std::lock_guard<std::mutex> hold(g_lock);
    // The command channel is opened before the task starts because the task copies it once at
    // start; if the thread fails, the channel is destroyed so the next call starts over.
    if (!g_cmd) {
        g_cmd = Open(ZVBB_KEY_DVR, "DVRIPCStart ZVBBIpcCreate failed\n");
        if (!g_cmd)
            return 0;
    }
    if (!g_taskRunning) {
        g_run = true;
        if (DvrTaskStart(&g_task, IpcTask, nullptr, 16 * 1024) != 0) {
            g_run = false;
            ZVBBIpcDestroy(g_cmd);
            g_cmd = 0;
            return 0;
        }
        g_taskRunning = true;
    }
    // Each remaining channel is opened only while still null, so after a failure a later call
    // retries just the missing ones while the task keeps running.
    const char* sendFailure = "DVRIPCStart ZVBBIpcCreate (send mq) failed\n";
    if (!g_ui && !(g_ui = Open(ZVBB_KEY_UI, sendFailure)))
        return 0;
    if (!g_unused1 && !(g_unused1 = Open(ZVBB_KEY_UNUSED1, sendFailure)))
        return 0;
    if (!g_unused2 && !(g_unused2 = Open(ZVBB_KEY_UNUSED2, sendFailure)))
        return 0;
    return 1;
}

void DVRIPCStop()
{
    DvrDeviceNote("DVRIPCStop", 0);
    std::printf("DVRIPCStop\n");
    // The join happens before g_lock is taken: the task takes g_lock at start and its watches send
    // reports, so joining under the lock could block both.
    g_run = false;
    if (g_taskRunning) {
        pthread_join(g_task, nullptr);
        g_taskRunning = false;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    for (ZVBBIpcHandle* handle : {&g_cmd, &g_ui, &g_unused1, &g_unused2}) {
        if (*handle)
            ZVBBIpcDestroy(*handle);
        *handle = 0;
    }
    DvrIpcSetQueue(nullptr);
}

int DVRIPCToUISend(int id)
{
    // Only a trace; the note's return is not used, so the result here is the send's.
    DvrDeviceNote("DVRIPCToUISend", 1, "0x%X", static_cast<unsigned>(id));
    std::lock_guard<std::mutex> hold(g_lock);
    return Send(g_ui, id, nullptr, 0);
}

int DVRIPCToUISend2(int id, const void* data, int length)
{
    DvrDeviceNote("DVRIPCToUISend2", 1, "0x%X %d", static_cast<unsigned>(id), length);
    std::lock_guard<std::mutex> hold(g_lock);
    return Send(g_ui, id, data, length);
}

int DVRIPCToUISendError(int id)
{
    // Its own handle: usable before DVRIPCStart and after DVRIPCStop.
    ZVBBIpcHandle handle = ZVBBIpcCreate(ZVBB_KEY_UI);
    int sent = Send(handle, id, nullptr, 0);
    if (handle)
        ZVBBIpcDestroy(handle);
    return sent;
}

int DVRIPCToDvrSend(int id)
{
    // Sends a command on the recorder's own command channel, the one the IPC task reads.
    std::lock_guard<std::mutex> hold(g_lock);
    return Send(g_cmd, id, nullptr, 0);
}
