// Quota and recycling: deleting the oldest file of a kind, keeping a kind
// within its limit and the recycling task that does so once a second.
//
// Thread contract: the recycling task is the only deleter after start-up;
// every deletion and the size update after it hold fileman.lock; the delete
// callback, the evidence chain's removal note and the pauses run outside
// the lock.
#include "dvr_fileman.h"

#include "board_root.h"
#include "dvr_main.h"
#include "fileman_chain.h"
#include "hvbbsetup.h"
#include "zv_trace.h"

#include <dirent.h>
#include <glib.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

std::atomic<int> g_FileManRun {0};

namespace {

const char* const kBugText = "this is fileman bug or broken memory";

pthread_t g_task;
bool g_taskSet = false;
void (*g_sleep)(int ms) = nullptr;

// Real pauses are cut into slices so that a stop is seen within 100 ms.
void Pause(int ms)
{
    if (g_sleep) {
        g_sleep(ms);
        return;
    }
    for (int slept = 0; slept < ms && g_FileManRun.load(); slept += 100)
        g_usleep(static_cast<gulong>(std::min(100, ms - slept)) * 1000);
}

bool Exists(const char* boardPath)
{
    struct stat info {};
    return lstat(BoardPath(boardPath).c_str(), &info) == 0;
}

// Whether a folder holds nothing but recordings still being written (named
// ".tmp" until the engine closes them): the next file of a kind whose share
// is smaller than one file, named before the last finished one went.
bool OnlyRecordingsInProgress(const char* boardFolder)
{
    DIR* folder = opendir(BoardPath(boardFolder).c_str());
    if (!folder)
        return false;
    bool any = false, others = false;
    while (dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        std::size_t length = std::strlen(name);
        if (length > 4 && strcasecmp(name + length - 4, ".tmp") == 0)
            any = true;
        else
            others = true;
    }
    closedir(folder);
    return any && !others;
}

bool ParkingMode()
{
    return g_pBbAppInst && g_pBbAppInst->dvrMode == 2;
}

// Deletes the oldest file of a kind. `progress` tells whether the lists
// moved on (a file or an empty sub-list went), even when no bytes were
// freed: a zero-byte recording or an empty sub-list at the head must not
// stop recycling.
std::uint64_t DeleteOldest(int ownerKind, int listKind, char* pathOut, bool* progress)
{
    *progress = false;
    if (!pDvrFileman || listKind < 0 || listKind >= FILEMAN_KIND_COUNT) {
        ZV_TRACE(ZV_TRACE_ERROR, "Invalid list(%p) %s\n", static_cast<void*>(nullptr), kBugText);
        return FILEMAN_DEL_BUG;
    }
    FileManKind* k = &pDvrFileman->kinds[listKind];
    if (pathOut)
        pathOut[0] = 0;
    if (g_queue_is_empty(&k->master)) {
        ZV_TRACE(ZV_TRACE_ERROR, "MasterList is empty. %s\n", kBugText);
        return 0;
    }
    auto* sub = static_cast<FileManSubList*>(k->master.head->data);
    if (g_queue_is_empty(&sub->files)) {
        ZV_TRACE(ZV_TRACE_ERROR, "sub length is 0. delete sub(0x%08lx) pool(0x%08lx). %s\n",
            reinterpret_cast<unsigned long>(sub), reinterpret_cast<unsigned long>(sub->pool), kBugText);
        // Its folder goes too when nothing is in it (a file named there that
        // the engine then dropped); a file still being written keeps it.
        if (sub->path[0] && rmdir(BoardPath(sub->path).c_str()) == 0)
            ZV_TRACE(ZV_TRACE_INFO, "sub dir deleted : %s\n", sub->path);
        g_queue_unlink(&k->master, &sub->link);
        FreeSubList(sub);
        *progress = true;
        return 0;
    }
    GList* link = sub->files.head;
    auto* node = static_cast<FileManNode*>(link->data);
    if (pathOut)
        std::snprintf(pathOut, FILEMAN_PATH_SIZE, "%s", node->path);
    ZV_TRACE(ZV_TRACE_INFO, "file:(%s) will be remove\n", node->path);
    std::uint64_t result = 0;
    if (!Exists(node->path)) {
        ZV_TRACE(ZV_TRACE_ERROR, "invalid file:(%s) does not exist. %s\n", node->path, kBugText);
        FileManChainNotRemoved(pDvrFileman->root, node->path);
        result = node->size;
        *progress = true;
    } else {
        if (unlink(BoardPath(node->path).c_str()) != 0) {
            int error = errno;
            ZV_TRACE(ZV_TRACE_ERROR, "file:(%s) remove failed errno(%d)\n", node->path, error);
            DvrSetLastError("file:(%s) remove failed errno(%d)", node->path, error);
        } else {
            // The companion goes with its recording, and only then.
            char companion[FILEMAN_PATH_SIZE + 8];
            std::snprintf(companion, sizeof companion, "%s.HAS", node->path);
            if (Exists(companion))
                unlink(BoardPath(companion).c_str());
            FileManChainRemoved(pDvrFileman->root, node->path);
            ZV_TRACE(ZV_TRACE_INFO, "file:(%s) size(%d)removed\n", node->path, static_cast<int>(node->size));
            result = node->size;
            *progress = true;
        }
        if (ownerKind == listKind && k->notify)
            k->notify(1, node->path, nullptr);
    }
    g_queue_unlink(&sub->files, link);
    g_queue_push_head_link(&sub->freeNodes, link);
    sub->taken--;
    if (g_queue_is_empty(&sub->files)) {
        ZV_TRACE(ZV_TRACE_INFO, "sub list is empty. delete dir : %s\n", sub->path);
        if (!sub->path[0]) {
            // A sub-list without a folder has nothing on the card to remove.
        } else if (rmdir(BoardPath(sub->path).c_str()) != 0) {
            int error = errno;
            if ((error == EEXIST || error == ENOTEMPTY) && OnlyRecordingsInProgress(sub->path)) {
                // Its next file is being written there: the folder stays,
                // and the file finds its sub-list again when it is done.
                ZV_TRACE(ZV_TRACE_INFO, "sub dir %s holds the recording in progress\n", sub->path);
            } else if (error == EEXIST || error == ENOTEMPTY) {
                DvrSetLastError("sub dir delete error");
                ZV_TRACE(ZV_TRACE_ERROR, "sub dir delete error(%d) : %s is not empty(check user file)\n", error,
                    sub->path);
            } else {
                ZV_TRACE(ZV_TRACE_ERROR, "sub dir delete error(%d) : %s\n", error, sub->path);
                DvrSetLastError("sub dir delete error");
                result = 0;
                *progress = false;
            }
        } else {
            ZV_TRACE(ZV_TRACE_INFO, "sub dir deleted : %s\n", sub->path);
        }
        g_queue_unlink(&k->master, &sub->link);
        FreeSubList(sub);
    }
    return result;
}

// The file DeleteOldest removes next from a kind's list, or "" when it
// removes an empty sub-list first. Under fileman.lock.
std::string OldestFile(int listKind)
{
    FileManKind* k = &pDvrFileman->kinds[listKind];
    if (g_queue_is_empty(&k->master))
        return "";
    auto* sub = static_cast<FileManSubList*>(k->master.head->data);
    if (g_queue_is_empty(&sub->files))
        return "";
    return static_cast<FileManNode*>(sub->files.head->data)->path;
}

void* TaskBody(void* manager)
{
    return FileManageTask(manager);
}

}  // namespace

std::uint64_t FilemanageDelFile(int ownerKind, int listKind, char* pathOut)
{
    bool progress = false;
    return DeleteOldest(ownerKind, listKind, pathOut, &progress);
}

std::uint64_t FileManLimit(std::uint64_t managedTotal, int ratio)
{
    return managedTotal / 100 * static_cast<std::uint64_t>(ratio > 0 ? ratio : 0);
}

int FileManageConfirmSize(int kind, int repeat)
{
    if (!pDvrFileman || kind < 0 || kind >= FILEMAN_KIND_COUNT)
        return 0;
    FileManKind* k = &pDvrFileman->kinds[kind];
    for (;;) {
        char path[FILEMAN_PATH_SIZE];
        FileManLock();
        if (k->curSize <= k->limit) {
            FileManUnlock();
            return 1;
        }
        // The chain's note that this file goes is written and synced
        // before the delete, so a power cut between the delete and its
        // removal entry cannot make it read as removed by someone else. The
        // sync runs outside the lock the recording threads take; only this
        // task deletes, so the oldest file is still the oldest after it.
        std::string oldest = OldestFile(kind);
        if (!oldest.empty()) {
            std::string root = pDvrFileman->root;
            FileManUnlock();
            FileManChainRemoving(root.c_str(), oldest.c_str());
            FileManLock();
        }
        bool progress = false;
        std::uint64_t freed = DeleteOldest(kind, kind, path, &progress);
        if (freed == 0 && !progress) {
            FileManUnlock();
            return 0;
        }
        if (freed != FILEMAN_DEL_BUG)
            k->curSize -= std::min(freed, k->curSize);
        FileManUnlock();
        if (path[0] && ParkingMode() && k->onDelete)
            k->onDelete(path);
        if (!repeat) {
            Pause(1000);
            return 1;
        }
    }
}

void* FileManageTask(void*)
{
    ZV_TRACE(ZV_TRACE_INFO, "FileManageTask Started\n");
    static const struct {
        int kind;
        const char* format;
    } kSteps[] = {{FILEMAN_INF, "Inf cur(%llu) limit(%llu)\n"}, {FILEMAN_EVT, "Evt cur(%llu) limit(%llu)\n"},
        {FILEMAN_PARK, "Park cur(%llu) limit(%llu)\n"}};
    while (g_FileManRun.load()) {
        Pause(1000);
        bool failed = false;
        bool stopped = false;
        for (const auto& step : kSteps) {
            if (!g_FileManRun.load()) {
                stopped = true;
                break;
            }
            FileManLock();
            unsigned long long current = pDvrFileman->kinds[step.kind].curSize;
            unsigned long long limit = pDvrFileman->kinds[step.kind].limit;
            FileManUnlock();
            ZV_TRACE(ZV_TRACE_DETAIL, step.format, current, limit);
            if (!FileManageConfirmSize(step.kind, 0))
                failed = true;
        }
        if (stopped)
            break;
        if (failed) {
            DvrMsg message {DVR_FILEMAN_ERROR, nullptr, 0};
            DVRMessageSend(FileManQueue(), &message);
            break;
        }
    }
    ZV_TRACE(ZV_TRACE_INFO, "FileManageTask Stoped\n");
    return nullptr;
}

bool FileManCreateThread(pthread_t* thread, void* (*body)(void*), void* argument, std::size_t stack)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The PC's C library (vfprintf, regexec) and the sanitizers use far
    // more stack than the board's for the same calls.
    std::size_t size = std::max<std::size_t>(stack * 16, static_cast<std::size_t>(PTHREAD_STACK_MIN));
    pthread_attr_setstacksize(&attributes, size);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
    int created = pthread_create(thread, &attributes, body, argument);
    pthread_attr_destroy(&attributes);
    return created == 0;
}

int FileManageStartTask()
{
    if (g_taskSet)
        return 1;
    g_FileManRun.store(1);
    g_taskSet = FileManCreateThread(&g_task, TaskBody, pDvrFileman, FILEMAN_TASK_STACK);
    if (!g_taskSet)
        g_FileManRun.store(0);
    return g_taskSet ? 1 : 0;
}

void FileManageStopTask()
{
    g_FileManRun.store(0);
    if (g_taskSet) {
        pthread_join(g_task, nullptr);
        g_taskSet = false;
    }
}

void FileManageSetSleep(void (*sleepMs)(int ms))
{
    g_sleep = sleepMs;
}
