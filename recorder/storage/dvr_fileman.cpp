// Storage manager start, initialisation and stop (see dvr_fileman.h).
#include "dvr_fileman.h"

#include "board.h"
#include "board_root.h"
#include "dvr_enm.h"
#include "fileman_chain.h"
#include "hvbbsetup.h"
#include "zv_trace.h"

#include <pthread.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

// The single manager instance. FilemanageClear zeroes it at every start, so nothing in it outlives
// a stop and a new start.
FileMan fileman;
// Set to &fileman just before the initialisation and cleared by FileManageStop. FileManageStop
// frees the kind lists only while it is set.
FileMan* pDvrFileman = nullptr;

namespace {

// The queue passed to FileManageStart. FileManQueue hands it out, and FileManageStop clears it.
DVR_MSG_HANDLE g_queue = nullptr;
pthread_t g_initTask;
// True from a successful FileManCreateThread until the join in FileManageGetStatusofAsyncStart.
// While it is true, a second asynchronous start returns at once and every stop waits for the task
// first.
bool g_initTaskSet = false;
// Result of FileManageInit in the initialisation task. It is 1 until such a task has run, and it
// is read only after the join.
int g_asyncStatus = 1;

// Indexed by FileManKindIndex, so the order must follow that enum. The same list, in the same
// order, is used by the evidence chain's ChainFolders.
const char* const kFolders[FILEMAN_KIND_COUNT] = {"NORMAL", "EVENT", "PARK", "MANUAL", "EVENT_JPG", "CAPTURE",
    "CAMERA", "BACKUP"};

// Accepts every notification of the event kind and returns 1 without acting on it.
int EventNotify(int, const char*, const char*)
{
    return 1;
}

// Runs when the recycler removes an event recording: it passes the path on to EnmDelEvt.
int EventDeleted(const char* path)
{
    EnmDelEvt(path);
    return 1;
}

int ParkDeleted(const char* path)
{
    EnmDelMot(path);
    return 1;
}

// Body of the asynchronous start. Its only output is g_asyncStatus, which the main thread reads
// after pthread_join, so the join orders the write before the read.
void* FileManageInitTask(void*)
{
    ZV_TRACE(ZV_TRACE_INFO, "FileManageInitTask Started\n");
    g_asyncStatus = FileManageInit();
    ZV_TRACE(ZV_TRACE_INFO, "FileManageInitTask Stoped\n");
    return nullptr;
}

// True when the path already is a directory, or when mkdir with mode 0775 succeeds. If a regular
// file holds the name, mkdir fails and the result is false.
bool EnsureFolder(const char* path)
{
    struct stat info {};
    if (stat(BoardPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    ZV_TRACE(ZV_TRACE_INFO, "%s is not exist\n", path);
    if (mkdir(BoardPath(path).c_str(), 0775) != 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "%s mkdir failed\n", path);
        return false;
    }
    ZV_TRACE(ZV_TRACE_INFO, "%s created\n", path);
    return true;
}

// Builds, sorts and clock-checks one kind; false when initialisation fails.
bool BuildKind(int kind, const char* word, int* error, std::uint64_t* total)
{
    FileManKind* k = &fileman.kinds[kind];
    // A kind with no bytes and an error of zero or more is an empty folder and passes. Only zero
    // bytes together with a negative error fails.
    k->curSize = FileManageBuildFolderList(kind, fileman.root, kFolders[kind], error);
    if (k->curSize == 0 && *error < 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "%s folder build error(%d) need format\n", word, *error);
        return false;
    }
    if (!FileListSort(kind)) {
        ZV_TRACE(ZV_TRACE_ERROR, "%s folder sort error\n", word);
        return false;
    }
    *total += k->curSize;
    // Runs only after the sort has succeeded.
    ChkFileTime(kind);
    return true;
}

}  // namespace

const char* FileManFolderName(int kind)
{
    // Out-of-range kinds give an empty string, never a null pointer.
    return kind >= 0 && kind < FILEMAN_KIND_COUNT ? kFolders[kind] : "";
}

DVR_MSG_HANDLE FileManQueue()
{
    return g_queue;
}

int FilemanageClear(const char* root)
{
    // Zeroing also clears the lock pointer and the callbacks. The memset happens before the root
    // check, so even a refused root leaves a zeroed manager behind.
    std::memset(&fileman, 0, sizeof fileman);
    struct statfs info {};
    if (!root || board_statfs(root, &info) != 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "invalid filesystem type (%p)\n", reinterpret_cast<void*>(-1L));
        return 0;
    }
    ZV_TRACE(ZV_TRACE_DETAIL, "statfs f_type(%d)\n", static_cast<int>(info.f_type));
    ZV_TRACE(ZV_TRACE_DETAIL, "statfs f_bsize(%d)\n", static_cast<int>(info.f_bsize));
    ZV_TRACE(ZV_TRACE_DETAIL, "statfs f_blocks(%d)\n", static_cast<int>(info.f_blocks));
    ZV_TRACE(ZV_TRACE_DETAIL, "statfs f_bfree(%d)\n", static_cast<int>(info.f_bfree));
    ZV_TRACE(ZV_TRACE_DETAIL, "statfs f_bavail(%d)\n", static_cast<int>(info.f_bavail));
    ZV_TRACE(ZV_TRACE_DETAIL, "statfs f_files(%d)\n", static_cast<int>(info.f_files));
    ZV_TRACE(ZV_TRACE_DETAIL, "statfs f_ffree(%d)\n", static_cast<int>(info.f_ffree));
    ZV_TRACE(ZV_TRACE_DETAIL, "statfs f_namelen(%d)\n", static_cast<int>(info.f_namelen));
    ZV_TRACE(ZV_TRACE_DETAIL, "statfs f_frsize(%d)\n", static_cast<int>(info.f_frsize));
    ZV_TRACE(ZV_TRACE_DETAIL, "statfs f_flags(%d)\n", static_cast<int>(info.f_flags));
    // Only a filesystem whose f_type equals FILEMAN_FAT_TYPE is accepted. Any other type refuses
    // the start.
    if (info.f_type != FILEMAN_FAT_TYPE) {
        ZV_TRACE(ZV_TRACE_ERROR, "invalid filesystem type (%p)\n", reinterpret_cast<void*>(info.f_type));
        return 0;
    }
    return 1;
}

int FileManageStart(DVR_MSG_HANDLE queue, FileManInfo* info, int asynchronous)
{
    if (!info || !info->root || !info->ratio)
        return 0;
    // A second asynchronous start while the initialisation runs does nothing.
    if (asynchronous == 1 && g_initTaskSet)
        return 1;
    // A start over a running manager would wipe lists that its tasks use.
    if (pDvrFileman || g_initTaskSet)
        FileManageStop();
    if (!FilemanageClear(info->root))
        return 0;
    fileman.channels = info->channels;
    // Only the first three percentages are copied. Those are the ones FileManageInit turns into
    // limits, but the check further down sums all seven.
    for (int i = 0; i < 3; ++i)
        fileman.ratio[i] = info->ratio[i];
    std::snprintf(fileman.root, sizeof fileman.root, "%s", info->root);
    std::snprintf(fileman.backupPath, sizeof fileman.backupPath, "%s", info->backupPath ? info->backupPath : "");
    fileman.backupLimit = info->backupLimit;
    // The backup limit comes straight from the caller. FileManageInit never recomputes it.
    fileman.kinds[FILEMAN_BACKUP].limit = info->backupLimit;
    fileman.kinds[FILEMAN_BACKUP].maxFiles = info->backupFilesPerFolder;
    g_queue = queue;
    // Only these four kind folders are created here. The other kinds must already exist, or their
    // scans will find nothing.
    for (int kind : {FILEMAN_INF, FILEMAN_EVT, FILEMAN_PARK, FILEMAN_USR}) {
        char path[FILEMAN_PATH_SIZE * 2];
        std::snprintf(path, sizeof path, "%s/%s", fileman.root, kFolders[kind]);
        if (!EnsureFolder(path))
            return 0;
    }
    long sum = 0;
    for (int i = 0; i < FILEMAN_RATIO_COUNT; ++i)
        sum += info->ratio[i];
    // All seven percentages together may reach 100. For example, 50, 30 and 20 sum to exactly 100
    // and pass, while 60, 30 and 20 sum to 110 and are refused.
    if (sum > 100) {
        ZV_TRACE(ZV_TRACE_ERROR, "invalid argument. check ratio\n");
        return 0;
    }
    // This is set before the initialisation runs, so that FileManageStop after a failed
    // initialisation frees the lists that BuildKind had already built.
    pDvrFileman = &fileman;
    if (asynchronous != 1) {
        if (FileManageInit())
            return 1;
        // The manager is left fully stopped, not half set.
        FileManageStop();  // a failed start leaves no half-set manager
        return 0;
    }
    // The start reports 1 as soon as the task runs. The initialisation's own result comes later
    // from FileManageGetStatusofAsyncStart.
    g_initTaskSet = FileManCreateThread(&g_initTask, FileManageInitTask, nullptr, FILEMAN_TASK_STACK);
    return g_initTaskSet ? 1 : 0;
}

int FileManageGetStatusofAsyncStart()
{
    if (g_initTaskSet) {
        pthread_join(g_initTask, nullptr);
        g_initTaskSet = false;
        ZV_TRACE(ZV_TRACE_INFO, "fileman async start status (%d)\n", g_asyncStatus);
        // A failed initialisation leaves no half-set manager: naming then
        // fails and nothing is written that nothing would recycle.
        if (!g_asyncStatus)
            FileManageStop();
    }
    return g_asyncStatus;
}

int FileManageInit()
{
    int error = 0;
    std::uint64_t total = 0;
    // If the NORMAL kind fails, the EVENT kind is never scanned, and both stop the initialisation
    // before any callback is installed.
    if (!BuildKind(FILEMAN_INF, "inf", &error, &total) || !BuildKind(FILEMAN_EVT, "evt", &error, &total))
        return 0;
    fileman.kinds[FILEMAN_EVT].notify = EventNotify;
    fileman.kinds[FILEMAN_EVT].onDelete = EventDeleted;
    if (!BuildKind(FILEMAN_PARK, "park", &error, &total))
        return 0;
    fileman.kinds[FILEMAN_PARK].onDelete = ParkDeleted;
    const FileManKind* k = fileman.kinds;
    ZV_TRACE(ZV_TRACE_INFO,
        "current infsize(%llu) evtsize(%llu) parksize(%llu) ejpgsize(%llu) ujpgsize(%llu) usrsize(%llu) camsize(%llu)\n",
        static_cast<unsigned long long>(k[FILEMAN_INF].curSize), static_cast<unsigned long long>(k[FILEMAN_EVT].curSize),
        static_cast<unsigned long long>(k[FILEMAN_PARK].curSize), static_cast<unsigned long long>(k[FILEMAN_EJPG].curSize),
        static_cast<unsigned long long>(k[FILEMAN_UJPG].curSize), static_cast<unsigned long long>(k[FILEMAN_USR].curSize),
        static_cast<unsigned long long>(k[FILEMAN_CAM].curSize));

    struct statfs info {};
    if (board_statfs(fileman.root, &info) != 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "invalid filesystem type (%p)\n", reinterpret_cast<void*>(-1L));
        return 0;
    }
    ZV_TRACE(ZV_TRACE_INFO, "fsinfo block(%lu) bsize(%lu) avail(%lu)\n", static_cast<unsigned long>(info.f_blocks),
        static_cast<unsigned long>(info.f_bsize), static_cast<unsigned long>(info.f_bavail));
    // Both sizes are block counts times the block size, widened to 64 bits so that large cards do
    // not overflow.
    fileman.cardTotal = static_cast<std::uint64_t>(info.f_blocks) * static_cast<std::uint64_t>(info.f_bsize);
    fileman.cardFree = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_bsize);
    ZV_TRACE(ZV_TRACE_INFO, "calc disk total(%llu) ramain(%llu)\n", static_cast<unsigned long long>(fileman.cardTotal),
        static_cast<unsigned long long>(fileman.cardFree));
    ZV_TRACE(ZV_TRACE_INFO, "managing total(%llu) ramain(%llu)\n", static_cast<unsigned long long>(fileman.cardTotal),
        static_cast<unsigned long long>(fileman.cardFree));
    // The space recordings may use is what the three scanned kinds already hold plus the card's
    // free bytes.
    total += fileman.cardFree;

    // The status record may shrink the reserve; a delta above it leaves none.
    std::int64_t delta = g_pBbAppInst ? static_cast<std::int64_t>(g_pBbAppInst->storageReserveDelta) : 0;
    // For example, a delta of 20000000 leaves 200200960 bytes. A delta of -1000 gives 220201960
    // bytes, and a delta of 300000000 leaves no reserve at all.
    std::uint64_t reserve = FILEMAN_RESERVE;
    if (delta > 0)
        reserve = static_cast<std::uint64_t>(delta) >= reserve ? 0 : reserve - static_cast<std::uint64_t>(delta);
    else if (delta < 0)
        reserve += static_cast<std::uint64_t>(-delta);
    // If the reserve eats the whole total, the start fails rather than giving limits of zero.
    if (total <= reserve)
        return 0;
    fileman.managedTotal = total - reserve;
    for (int kind : {FILEMAN_INF, FILEMAN_EVT, FILEMAN_PARK})
        fileman.kinds[kind].limit = FileManLimit(fileman.managedTotal, fileman.ratio[kind]);
    // These kinds get a limit of 0, while the backup limit set at start is kept.
    for (int kind : {FILEMAN_USR, FILEMAN_EJPG, FILEMAN_UJPG, FILEMAN_CAM})
        fileman.kinds[kind].limit = 0;
    ZV_TRACE(ZV_TRACE_INFO, "available total(%llu) this mean is (logical sd size - user data)\n",
        static_cast<unsigned long long>(fileman.managedTotal));
    ZV_TRACE(ZV_TRACE_INFO,
        "limit size inf(%llu) evt(%llu) park(%llu) ejpg(%llu) ujpg(%llu) user(%llu) cam(%llu) backup(%llu)\n",
        static_cast<unsigned long long>(k[FILEMAN_INF].limit), static_cast<unsigned long long>(k[FILEMAN_EVT].limit),
        static_cast<unsigned long long>(k[FILEMAN_PARK].limit), static_cast<unsigned long long>(k[FILEMAN_EJPG].limit),
        static_cast<unsigned long long>(k[FILEMAN_UJPG].limit), static_cast<unsigned long long>(k[FILEMAN_USR].limit),
        static_cast<unsigned long long>(k[FILEMAN_CAM].limit), static_cast<unsigned long long>(k[FILEMAN_BACKUP].limit));

    // The lock is created only once. A second initialisation keeps the existing mutex, and
    // FileManageStop is what destroys it.
    if (!fileman.lock) {
        auto* lock = new (std::nothrow) pthread_mutex_t;
        if (!lock || pthread_mutex_init(lock, nullptr) != 0) {
            delete lock;
            ZV_TRACE(ZV_TRACE_ERROR, "mutex create failed\n");
            return 0;
        }
        fileman.lock = lock;
    }
    // Each limited kind is brought within its new limit before the recycling task starts.
    for (int kind : {FILEMAN_INF, FILEMAN_EVT, FILEMAN_PARK})
        FileManageConfirmSize(kind, 1);
    return FileManageStartTask();
}

void FileManageStop()
{
    // An initialisation still running would start the recycler afterwards.
    if (g_initTaskSet)
        FileManageGetStatusofAsyncStart();
    // The tasks stop before the lock is destroyed and before the lists are freed, since those
    // tasks use both.
    FileManageRecoverStop();
    FileManageStopTask();
    FileManChainStop();
    if (fileman.lock) {
        pthread_mutex_destroy(fileman.lock);
        delete fileman.lock;
        fileman.lock = nullptr;
    }
    // Freeing depends on pDvrFileman, so a stop without a start does not touch the lists.
    if (pDvrFileman)
        for (int kind = 0; kind < FILEMAN_KIND_COUNT; ++kind)
            FileManageFreeList(kind);
    pDvrFileman = nullptr;
    g_queue = nullptr;
}
