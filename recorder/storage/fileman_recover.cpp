// Power-cut recovery: a ".tmp" recording that the lists hold at start was
// cut by a power loss (the engine names files ".tmp" until it closes them).
// The recovery task repairs each one with the engine's repair and completes
// it as the completion callback would have: the container extension, the
// allocated size, the same place in its kind's list. Recording does not wait
// for it: the task starts with the engine and works through the files one
// by one.
//
// Thread contract: start and stop from the main thread (start-up,
// re-preparation, shutdown); the task touches the lists only under
// fileman.lock and finds its file by path each time, so a file the recycler
// removed meanwhile is left alone.
#include "dvr_fileman.h"

#include "board.h"
#include "board_root.h"
#include "dvr.h"
#include "dvr_log.h"
#include "fileman_chain.h"
#include "fileman_names.h"
#include "zv_trace.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Cut {
    int kind;
    std::string path;
};

std::thread g_task;
std::atomic<bool> g_run {false};

bool IsTemporary(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(slash ? slash : path, '.');
    return dot && strcasecmp(dot, ".tmp") == 0;
}

// The node of `path` in a kind's lists; the caller holds the lock.
FileManNode* FindNode(int kind, const char* path)
{
    if (!pDvrFileman)
        return nullptr;
    FileManKind* k = &pDvrFileman->kinds[kind];
    for (GList* s = k->master.head; s; s = s->next) {
        auto* sub = static_cast<FileManSubList*>(s->data);
        for (GList* n = sub->files.head; n; n = n->next) {
            auto* node = static_cast<FileManNode*>(n->data);
            if (std::strcmp(node->path, path) == 0)
                return node;
        }
    }
    return nullptr;
}

// Takes a file the repair removed out of its kind's list (and an emptied
// sub-list with its folder); the caller holds the lock.
void Forget(int kind, const char* path)
{
    if (!pDvrFileman)
        return;
    FileManKind* k = &pDvrFileman->kinds[kind];
    for (GList* s = k->master.head; s; s = s->next) {
        auto* sub = static_cast<FileManSubList*>(s->data);
        for (GList* n = sub->files.head; n; n = n->next) {
            auto* node = static_cast<FileManNode*>(n->data);
            if (std::strcmp(node->path, path) != 0)
                continue;
            k->curSize -= std::min(node->size, k->curSize);
            g_queue_unlink(&sub->files, n);
            g_queue_push_head_link(&sub->freeNodes, n);
            sub->taken--;
            if (g_queue_is_empty(&sub->files) && sub != g_queue_peek_tail(&k->master)) {
                if (sub->path[0])
                    rmdir(BoardPath(sub->path).c_str());  // only when nothing else is in it
                g_queue_unlink(&k->master, s);
                FreeSubList(sub);
            }
            return;
        }
    }
}

std::vector<Cut> ListedTemporaries()
{
    std::vector<Cut> cuts;
    FileManLock();
    if (pDvrFileman) {
        for (int kind : {FILEMAN_INF, FILEMAN_EVT, FILEMAN_PARK}) {
            for (GList* s = pDvrFileman->kinds[kind].master.head; s; s = s->next) {
                auto* sub = static_cast<FileManSubList*>(s->data);
                for (GList* n = sub->files.head; n; n = n->next) {
                    auto* node = static_cast<FileManNode*>(n->data);
                    if (IsTemporary(node->path))
                        cuts.push_back({kind, node->path});
                }
            }
        }
    }
    FileManUnlock();
    return cuts;
}

}  // namespace

int FileManageRecoverFile(int kind, const char* path)
{
    if (!path || kind < 0 || kind >= FILEMAN_KIND_COUNT)
        return 0;
    int repaired = DvrRepairFile(path);
    if (repaired == -2) {
        // Cut before its first complete picture: the repair removed it, and
        // nothing of it is left to list.
        FileManLock();
        Forget(kind, path);
        FileManUnlock();
        ZV_TRACE(ZV_TRACE_INFO, "(%s) held no recording and was removed\n", path);
        return 0;
    }
    if (repaired < 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "(%s) can not be repaired, kept as it is\n", path);
        return 0;
    }
    // The repaired index reaches the card before the name says "complete".
    int fd = open(BoardPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    char name[FILEMAN_PATH_SIZE];
    FileManFinalName(path, name);
    // A cut between the rename below and the chain's entry would leave a
    // finished file the chain does not know: the note tells the next start.
    if (pDvrFileman && std::strcmp(name, path) != 0)
        FileManChainRepairing(pDvrFileman->root, name);
    bool completed = false;
    std::uint64_t size = 0;
    FileManLock();
    FileManNode* node = FindNode(kind, path);
    // The rename and the list change go together, so that the recycler
    // never holds a name that is no longer on the card.
    if (node && std::strcmp(name, path) != 0 && rename(BoardPath(path).c_str(), BoardPath(name).c_str()) == 0) {
        struct stat info {};
        if (board_stat(name, &info) == 0)
            size = static_cast<std::uint64_t>(info.st_blocks) * 512u;
        FileManKind* k = &pDvrFileman->kinds[kind];
        k->curSize = k->curSize - std::min(node->size, k->curSize) + size;
        node->size = size;
        std::snprintf(node->path, sizeof node->path, "%s", name);
        completed = true;
    }
    FileManUnlock();
    if (!completed) {
        ZV_TRACE(ZV_TRACE_ERROR, "(%s) not completed after repair\n", path);
        return 0;
    }
    FileManSyncFolderOf(name);
    if (pDvrFileman)
        FileManChainRepaired(pDvrFileman->root, name);
    ZV_TRACE(ZV_TRACE_INFO, "Repaired %s size(%llu)\n", name, static_cast<unsigned long long>(size));
    LogPutFormat("Repaired %s", name);
    return 1;
}

int FileManageRecoverStart()
{
    FileManageRecoverStop();
    // Entries a cut took are written again first, off this thread.
    if (pDvrFileman)
        FileManChainCatchUp(pDvrFileman->root);
    std::vector<Cut> cuts = ListedTemporaries();
    if (cuts.empty())
        return 0;
    g_run.store(true);
    g_task = std::thread([cuts] {
        for (const Cut& cut : cuts) {
            if (!g_run.load())
                break;
            FileManageRecoverFile(cut.kind, cut.path.c_str());
        }
    });
    return static_cast<int>(cuts.size());
}

void FileManageRecoverStop()
{
    g_run.store(false);
    if (g_task.joinable())
        g_task.join();
}
