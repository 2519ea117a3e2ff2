// The commands of channel 0xA000: each record is checked against the
// table of known ids and their data lengths, then turned into internal
// messages for the main loop (or, for the streaming side, applied here).
// Also the aging commander that test tools drive.
#include "dvr_ipc.h"

#include "app_blackbox.h"
#include "app_gpio.h"
#include "dvr_devtrace.h"
#include "dvr_log.h"
#include "dvr_main.h"
#include "dvr_time.h"
#include "hvbbsetup.h"
#include "ipc_internal.h"
#include "zvdvr.h"

#include "board.h"

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

// The thread checker's annotations, present only in its builds.
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line) __attribute__((weak));
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line) __attribute__((weak));

// Opens the checker's ignore region when its annotation is linked in, since the weak symbol is
// null otherwise. The destructor closes it, so the object's scope bounds the ignored reads.
IpcSharedReads::IpcSharedReads()
{
    if (AnnotateIgnoreReadsBegin)
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
}

IpcSharedReads::~IpcSharedReads()
{
    if (AnnotateIgnoreReadsEnd)
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
}

// The streaming side exists only in engines built with it.
int ZVDVR_ChangedataSendToStreaming(int channel) __attribute__((weak));
// Weak like the annotations: each call site checks for null before calling.
int ZVDVR_DisableSendToStreaming(void) __attribute__((weak));

namespace {

// The main loop's queue. Until DvrIpcSetQueue stores one, every IpcPost variant drops its message
// and returns 0.
std::atomic<DVR_MSG_HANDLE> g_queue{nullptr};

// Data each command must carry: an exact length, or a range for texts.
struct CommandShape {
    std::int32_t id;
    int minLength;
    int maxLength;
};

// A record passes only if its id is listed and its length lies in minLength..maxLength. For
// example, ZVBB_DVR_DISPLAY_SET needs exactly 40 bytes, and a configuration path 1 to
// ZVBB_MSG_DATA_MAX. The four bare numeric ids are accepted without data and reach the default
// case of Handle.
const CommandShape kCommands[] = {
    {ZVBB_DVR_START, 0, 0},
    {ZVBB_DVR_STOP, 0, 0},
    {ZVBB_DVR_EXIT, 0, 0},
    {ZVBB_DVR_CFG_UPDATE, 1, ZVBB_MSG_DATA_MAX},
    {ZVBB_DVR_AGING_CMD, 4, 4},
    {ZVBB_DVR_DISPLAY_SET, 40, 40},
    {ZVBB_DVR_TVOUT_DETECTED, 0, 0},
    {ZVBB_DVR_TVOUT_REMOVED, 0, 0},
    {ZVBB_DVR_PARKING_IN, 0, 0},
    {ZVBB_DVR_PARKING_OUT, 0, 0},
    {ZVBB_DVR_MIC_ON, 0, 0},
    {ZVBB_DVR_MIC_OFF, 0, 0},
    {ZVBB_DVR_VOL_UP, 0, 0},
    {ZVBB_DVR_VOL_DOWN, 0, 0},
    {ZVBB_DVR_REMINDER_ACK, 0, 0},
    {ZVBB_MOUNT_DONE, 0, 0},
    {ZVBB_MOUNT_FAIL, 0, 0},
    {ZVSS_SEND_DATA_FRONT, 0, 0},
    {ZVSS_SEND_DATA_REAR, 0, 0},
    {ZVSS_MD_ENABLE, 0, 0},
    {ZVSS_MD_DISABLE, 0, 0},
    {ZVBB_SD_REMOVED, 0, 0},
    {ZVBB_SD_INSERTED, 0, 0},
    {0x7003, 0, 0},
    {0x7004, 0, 0},
    {0x7005, 0, 0},
    {0x7006, 0, 0},
    {ZVBB_CHK_FRAG_RESULT, 4, 4},
};

// Linear scan: the first entry with the id wins, and null is returned when none matches.
const CommandShape* Find(std::int32_t id)
{
    for (const CommandShape& shape : kCommands)
        if (shape.id == id)
            return &shape;
    return nullptr;
}

bool StandAlone()
{
    return BboxAppisStandAloneMode() != 0;
}

// Shared by a finished mount and a stand-alone card insert. A failed ACC read (negative) leaves
// accInput alone and, like ACC low, posts DVR_GSENSOR_MOVEMENT_IN with 0. Only ACC high posts
// DVR_INF_START.
void CardReady()
{
    IpcPost(DVR_SD_INSERTED);
    int acc = gpio_get_value(GPIO_LINE_ACC);
    if (g_pBbAppInst && acc >= 0)
        g_pBbAppInst->accInput = acc;
    if (acc == 1)
        IpcPost(DVR_INF_START);
    else
        IpcPostInt(DVR_GSENSOR_MOVEMENT_IN, 0);
}

// Stops the log while the card is still mounted and stops recording at once. It then tries a lazy
// unmount up to 11 times, with 10 ms sleeps after failures. DVR_EXIT is posted whether or not the
// unmount worked.
void CardRemoved()
{
    LogPut("Remove MMC/SD card");
    LogStop();
    IpcPost(DVR_STOP_DIRECT);
    for (int attempt = 0; attempt < 11; ++attempt) {
        if (board_umount2("/mnt/mmc", MNT_DETACH) == 0)
            break;
        usleep(10 * 1000);
    }
    IpcPost(DVR_EXIT);
}

void CardInserted()
{
    const unsigned long flags = MS_DIRSYNC;
    const char* options = "codepage=949,iocharset=cp949";
    // The first partition is tried before the whole device; if both mounts fail, nothing is logged
    // or posted.
    if (board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", flags, options) != 0
        && board_mount("/dev/mmcblk0", "/mnt/mmc", "vfat", flags, options) != 0)
        return;
    LogStart();
    LogPut("Insert MMC/SD card");
    CardReady();
}

// Runs only after DvrIpcHandle has matched the id and length against kCommands, so every copy out
// of m.data stays within m.length.
void Handle(const ZVBBIpcMsg& m)
{
    switch (m.id) {
    case ZVBB_DVR_START:
        // In stand-alone mode, start, stop and exit from the other side are ignored.
        if (StandAlone())
            return;
        std::printf("DVRIPCTask received DVR START message\n");
        IpcPost(DVR_START);
        return;
    case ZVBB_DVR_STOP:
        if (StandAlone())
            return;
        std::printf("DVRIPCTask received DVR STOP message\n");
        IpcPost(DVR_STOP);
        return;
    case ZVBB_DVR_EXIT:
        if (!StandAlone())
            IpcPost(DVR_EXIT);
        return;
    case ZVBB_DVR_CFG_UPDATE: {
        // The table caps the length at ZVBB_MSG_DATA_MAX, so the extra byte always holds the
        // terminator.
        char path[ZVBB_MSG_DATA_MAX + 1];
        std::memcpy(path, m.data, static_cast<std::size_t>(m.length));
        path[m.length] = '\0';
        std::printf("DVRIPCTask received DVR Configuration update message\n");
        std::printf("path : %s\n", path);
        return;
    }
    case ZVBB_DVR_AGING_CMD: {
        std::int32_t id = 0;
        // Exactly 4 bytes by the table; memcpy reads them without assuming m.data is aligned for
        // an int32.
        std::memcpy(&id, m.data, 4);
        BboxAppAgingCommand(id);
        return;
    }
    case ZVBB_DVR_DISPLAY_SET: IpcPostData(DVR_PIP_SET, m.data, 40); return;
    case ZVBB_DVR_TVOUT_DETECTED: IpcPost(DVR_TVOUT_DETECTED); return;
    case ZVBB_DVR_TVOUT_REMOVED: IpcPost(DVR_TVOUT_REMOVED); return;
    case ZVBB_DVR_PARKING_IN:
        // Dropped, not delayed, while an event records.
        if (BboxAppGetSubStatus() != 9)
            IpcPostInt(DVR_GSENSOR_MOVEMENT_IN, 0);
        return;
    case ZVBB_DVR_PARKING_OUT:
        if (BboxAppGetSubStatus() != 9)
            IpcPost(DVR_GSENSOR_MOVEMENT_OUT);
        return;
    case ZVBB_DVR_MIC_ON: IpcPost(DVR_MIC_ON); return;
    case ZVBB_DVR_MIC_OFF: IpcPost(DVR_MIC_OFF); return;
    case ZVBB_DVR_VOL_UP: IpcPost(DVR_VOL_UP); return;
    case ZVBB_DVR_VOL_DOWN: IpcPost(DVR_VOL_DOWN); return;
    // Zeroes the armed reminder count under the watch lock, so no further reminder sound is
    // posted.
    case ZVBB_DVR_REMINDER_ACK: IpcDisarmReminders(); return;
    case ZVBB_MOUNT_DONE:
        // A mount finished elsewhere: error 16 is cleared and messages are marked ready before the
        // card is handled like an insert.
        BboxAppClearError(16);
        BBoxAppSetMsgReady(1);
        CardReady();
        return;
    case ZVBB_MOUNT_FAIL: std::printf("DVRIPCTask received ZVBB_MOUNT_FAIL message\n"); return;
    case ZVSS_SEND_DATA_FRONT:
        std::printf("DVRIPCTask received ZVSS_SEND_DATA_FRONT message\n");
        if (ZVDVR_ChangedataSendToStreaming)
            ZVDVR_ChangedataSendToStreaming(0);
        return;
    case ZVSS_SEND_DATA_REAR:
        std::printf("DVRIPCTask received ZVSS_SEND_DATA_REAR message\n");
        if (ZVDVR_ChangedataSendToStreaming)
            ZVDVR_ChangedataSendToStreaming(1);
        return;
    case ZVSS_MD_ENABLE:
        std::printf("DVRIPCTask received ZVSS_MD_ENABLE message\n");
        if (ZVDVR_DisableSendToStreaming)
            ZVDVR_DisableSendToStreaming();
        BboxAppMDControl(2);
        IpcPost(DVR_LDWS_ENABLE);
        return;
    case ZVSS_MD_DISABLE:
        std::printf("DVRIPCTask received ZVSS_MD_DISABLE message\n");
        BboxAppMDControl(0);
        IpcPost(DVR_LDWS_DISABLE);
        return;
    // Card removal and insertion are acted on only in stand-alone mode.
    case ZVBB_SD_REMOVED:
        if (StandAlone())
            CardRemoved();
        return;
    case ZVBB_SD_INSERTED:
        if (StandAlone())
            CardInserted();
        return;
    case ZVBB_CHK_FRAG_RESULT: {
        std::int32_t advice = 0;
        std::memcpy(&advice, m.data, 4);
        std::printf("CHK_FRAG : need to format : %d (1:format , 0:not format )\n", advice);
        return;
    }
    default: return;  // the SD monitor's other notices
    }
}

// Aging commander: the queue it posts to and the last commands given.
struct AgingEntry {
    // One aging command: the clock reading when it came, and its id.
    long time;
    int id;
};
// Guards the aging queue, the history and the next slot, so start, stop and commands do not
// interleave.
std::mutex g_agingLock;
DVR_MSG_HANDLE g_agingQueue = nullptr;
// Ring of the last 100 commands. g_agingNext is the slot to write next, so the 101st command
// overwrites slot 0.
AgingEntry g_agingHistory[100];
int g_agingNext = 0;

// Indexed by message id, with entry 0 naming ids outside 1 to 41: id 10 prints DVR_STOP, and id 42
// prints what msg?.
const char* const kMessageNames[] = {"what msg?", "DVR_EVENT", "DVR_GSENSOR_DATA", "DVR_GPS_DATA", "DVR_WHAT_MSG",
    "DVR_INF_START", "DVR_INF_STOP", "DVR_PARK_START", "DVR_PARK_STOP", "DVR_START", "DVR_STOP", "DVR_STOP_DIRECT",
    "DVR_EXIT", "DVR_DISPLAY", "DVR_PIP_SET", "DVR_GPS_START", "DVR_GSEN_START", "DVR_EXTPROC_ENABLE",
    "DVR_WRITE_DISABLE", "DVR_CFG_UPDATE", "DVR_PCM_PLAY", "DVR_PCM_EXIT", "DVR_FILEMAN_ERROR",
    "DVR_GSENSOR_MOVEMENT_IN", "DVR_GSENSOR_MOVEMENT_OUT", "DVR_STATE_RESERVED1", "DVR_STATE_RESERVED2",
    "DVR_STATE_RESERVED3", "DVR_BUTTON_1_DOWN", "DVR_BUTTON_2_DOWN", "DVR_BUTTON_3_DOWN", "DVR_BUTTON_4_DOWN",
    "DVR_BUTTON_1_LONG_DOWN", "DVR_BUTTON_2_LONG_DOWN", "DVR_BUTTON_3_LONG_DOWN", "DVR_BUTTON_4_LONG_DOWN",
    "DVR_PCM_WARNING_SD_REMOVED", "DVR_SD_INSERTED", "DVR_TVOUT_DETECTED", "DVR_TVOUT_REMOVED",
    "DVR_USER_REC_START", "DVR_USER_REC_STOP"};
static_assert(sizeof kMessageNames / sizeof kMessageNames[0] == 42, "names of ids 1 to 41");

}  // namespace

void DvrIpcSetQueue(DVR_MSG_HANDLE queue)
{
    g_queue = queue;
}

// Returns DVRMessageSend's result, or 0 when no queue is set. The data is handed on as a pointer
// with its size.
int IpcPostData(int id, const void* data, int size)
{
    DVR_MSG_HANDLE queue = g_queue.load();
    if (!queue)
        return 0;
    DvrMsg message {id, const_cast<void*>(data), size};
    return DVRMessageSend(queue, &message);
}

int IpcPost(int id)
{
    return IpcPostData(id, nullptr, 0);
}

int IpcPostInt(int id, std::int32_t value)
{
    return IpcPostData(id, &value, 4);
}

// Returns 1 only when the record was handled. A null record, an unknown id or a length outside its
// range gives 0 and changes nothing. The last-error note is set before Handle runs.
int DvrIpcHandle(const ZVBBIpcMsg* record)
{
    if (!record)
        return 0;
    IpcSharedReads shared;
    const ZVBBIpcMsg& m = *record;
    const CommandShape* shape = Find(m.id);
    if (!shape) {
        std::printf("DVRIPCTask received unknown message(%ld)\n", static_cast<long>(m.id));
        return 0;
    }
    if (m.length < shape->minLength || m.length > shape->maxLength) {
        std::printf("DVRIPCTask refused message(%X): data length %d\n", static_cast<unsigned>(m.id), m.length);
        return 0;
    }
    DvrSetLastError("IPC: %08X", static_cast<unsigned>(m.id));
    Handle(m);
    return 1;
}

int BboxAppAgingCommanderStart(DVR_MSG_HANDLE queue)
{
    DvrDeviceNote("BboxAppAgingCommanderStart", 1);
    std::lock_guard<std::mutex> hold(g_agingLock);
    g_agingQueue = queue;
    std::printf("%s (%x)n", __func__, static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(queue)));
    return 1;
}

void BboxAppAgingCommanderStop()
{
    DvrDeviceNote("BboxAppAgingCommanderStop", 0);
    std::lock_guard<std::mutex> hold(g_agingLock);
    g_agingQueue = nullptr;
}

// Records every command in the history, but sends it to the queue only when the commander is
// started and g_MsgReadyFlag is set. Otherwise it is printed as dropped, or ignored.
void BboxAppAgingCommand(int id)
{
    std::lock_guard<std::mutex> hold(g_agingLock);
    IpcSharedReads shared;
    std::printf("BboxAppAgingCommand ++\n");
    const char* name = id >= 1 && id <= 41 ? kMessageNames[id] : kMessageNames[0];
    std::printf("\t\t\t\t\t\t  Event(%s/%d/%x) will happen\n", name, id,
        static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(g_agingQueue)));
    g_agingHistory[g_agingNext] = {DVRGetmsTime(), id};
    g_agingNext = (g_agingNext + 1) % 100;
    if (g_agingQueue) {
        if (g_MsgReadyFlag) {
            DvrMsg message {id, nullptr, 0};
            DVRMessageSend(g_agingQueue, &message);
        } else {
            std::printf("put to dustbin\n");
        }
    }
    std::printf("BboxAppAgingCommand --\n");
}
