// The storage manager's lists: sub-lists with their fixed node pools,
// adding files, opening the sub-folder of a new file, sorting and freeing.
// Callers hold fileman.lock once it exists (see dvr_fileman.h).
#include "dvr_fileman.h"

#include "app_util.h"
#include "board_root.h"
#include "dvr_main.h"
#include "zv_trace.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Added to the traces of failures that the list's own bookkeeping should rule out, such as an
// empty node pool in a sub-list whose count says it has room.
const char* const kBugText = "this is fileman bug or broken memory";

// Null when the manager is not set up or `kind` is outside 0..FILEMAN_KIND_COUNT-1, so each public
// entry below refuses a bad kind with one check.
FileManKind* Kind(int kind)
{
    if (!pDvrFileman || kind < 0 || kind >= FILEMAN_KIND_COUNT)
        return nullptr;
    return &pDvrFileman->kinds[kind];
}

// Finds the sub-list that embeds `link` by stepping back over the member's offset; valid only for
// links of a master list, and null stays null.
FileManSubList* SubOf(GList* link)
{
    return link ? reinterpret_cast<FileManSubList*>(reinterpret_cast<char*>(link) - offsetof(FileManSubList, link))
                : nullptr;
}

// The same for a node: valid only for links that live in a sub-list's pool, whether in its files
// or its freeNodes queue.
FileManNode* NodeOf(GList* link)
{
    return link ? reinterpret_cast<FileManNode*>(reinterpret_cast<char*>(link) - offsetof(FileManNode, link))
                : nullptr;
}

// Null on an empty master list, because SubOf passes null through.
FileManSubList* LastSub(FileManKind* k)
{
    return SubOf(g_queue_peek_tail_link(&k->master));
}

// Makes a sub-list and appends it to the kind's master list, with its
// folder path when one is given.
FileManSubList* AppendSub(FileManKind* k, int capacity, const char* folderPath)
{
    FileManSubList* sub = MakeSubList(capacity);
    if (!sub)
        return nullptr;
    if (folderPath) {
        std::snprintf(sub->path, sizeof sub->path, "%s", folderPath);
        ZV_TRACE(ZV_TRACE_DETAIL, "maked new sub list dir : %s\n", sub->path);
    }
    g_queue_push_tail_link(&k->master, &sub->link);
    return sub;
}

// Makes a sub-list for `folderPath` and puts it before the first sub-list
// with a later folder (names begin with the time: byte order is age).
FileManSubList* InsertSubInOrder(FileManKind* k, int capacity, const char* folderPath)
{
    FileManSubList* sub = MakeSubList(capacity);
    if (!sub)
        return nullptr;
    std::snprintf(sub->path, sizeof sub->path, "%s", folderPath);
    ZV_TRACE(ZV_TRACE_DETAIL, "maked new sub list dir : %s\n", sub->path);
    // `<= 0` walks past equal paths, so a duplicate folder goes after its twin; with folders A and
    // C, B stops at C and goes before it, while D finds no later one and goes to the tail.
    GList* later = k->master.head;
    while (later && std::strcmp(SubOf(later)->path, sub->path) <= 0)
        later = later->next;
    if (later)
        g_queue_insert_before_link(&k->master, later, &sub->link);
    else
        g_queue_push_tail_link(&k->master, &sub->link);
    return sub;
}

// Records the failed step in the last-error text and returns 0, FilemanageAddFile's failure value.
int AddFail(int step)
{
    DvrSetLastError("FilemanageAddFile(%d) error!", step);
    return 0;
}

// The same for FilemanageMakeNewSubFolder, whose callers return nullptr themselves.
int SubFolderFail(int step)
{
    DvrSetLastError("FilemanageMakeNewSubFolder(%d) error!", step);
    return 0;
}

// The sub-list of the folder a file lies in, searched from the newest.
FileManSubList* SubOfFolder(FileManKind* k, const char* filePath)
{
    const char* slash = std::strrchr(filePath, '/');
    if (!slash)
        return nullptr;
    // The folder is everything before the last slash, and the exact length test keeps "/c/r/0001"
    // from matching a file under "/c/r/00010"; for "/c/r/0001/x.mp4" the length is 9.
    std::size_t length = static_cast<std::size_t>(slash - filePath);
    // When two sub-lists share a path, the one nearer the tail wins.
    for (GList* l = g_queue_peek_tail_link(&k->master); l; l = l->prev) {
        FileManSubList* sub = SubOf(l);
        if (std::strlen(sub->path) == length && std::strncmp(sub->path, filePath, length) == 0)
            return sub;
    }
    return nullptr;
}

// Returns strcmp's order; an equal pair is traced and raises the caller's flag, which stays set
// for the rest of that sort.
int ComparePaths(const char* a, const char* b, bool* same, const char* what)
{
    int order = std::strcmp(a, b);
    if (order == 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "compare error same %s (%s):(%s)\n", what, a, b);
        *same = true;
    }
    return order;
}

// Set by the comparators during one g_list_sort call, since GCompareFunc carries no user data;
// FileListSort clears each flag before its sort and reads it after.
bool g_sameFolder;
bool g_sameFile;

gint CompareSubLists(gconstpointer a, gconstpointer b)
{
    // g_list_sort hands over the links' data; the links carry their owner.
    return ComparePaths(static_cast<const FileManSubList*>(a)->path, static_cast<const FileManSubList*>(b)->path,
        &g_sameFolder, "foldername");
}

gint CompareNodes(gconstpointer a, gconstpointer b)
{
    return ComparePaths(static_cast<const FileManNode*>(a)->path, static_cast<const FileManNode*>(b)->path,
        &g_sameFile, "filename");
}

}  // namespace

// Does nothing until the manager and its mutex exist, so code running before set-up can call it as
// is.
void FileManLock()
{
    if (pDvrFileman && pDvrFileman->lock)
        pthread_mutex_lock(pDvrFileman->lock);
}

void FileManUnlock()
{
    if (pDvrFileman && pDvrFileman->lock)
        pthread_mutex_unlock(pDvrFileman->lock);
}

FileManSubList* MakeSubList(int capacity)
{
    // A zero or negative capacity gives the same null as a failed allocation.
    if (capacity <= 0)
        return nullptr;
    auto* sub = static_cast<FileManSubList*>(BBOX_AllocateMem(sizeof(FileManSubList)));
    if (!sub) {
        ZV_TRACE(ZV_TRACE_ERROR, "Sublist memalloc failed size(%d)\n", static_cast<int>(sizeof(FileManSubList)));
        return nullptr;
    }
    sub->pool = static_cast<FileManNode*>(BBOX_AllocateMem(sizeof(FileManNode) * static_cast<std::size_t>(capacity)));
    if (!sub->pool) {
        ZV_TRACE(ZV_TRACE_ERROR, "node alloc failed size(%d) cnt(%d)\n", static_cast<int>(sizeof(FileManNode)),
            capacity);
        // The sub-list is freed when its pool cannot be had, so a null return leaves nothing
        // allocated.
        BBOX_FreeMem(sub);
        return nullptr;
    }
    // The links point at their owners so that sorting can compare them.
    sub->link.data = sub;
    // Every node starts in freeNodes in pool order, so FilemanageAddFile hands out pool[0] first.
    for (int i = 0; i < capacity; ++i) {
        sub->pool[i].link.data = &sub->pool[i];
        g_queue_push_tail_link(&sub->freeNodes, &sub->pool[i].link);
    }
    // capacity bounds `taken` and `named`, the counts the add and folder functions check for room.
    sub->capacity = capacity;
    ZV_TRACE(ZV_TRACE_DETAIL, "success sub(%p) nodepool(%p)\n", static_cast<void*>(sub), static_cast<void*>(sub->pool));
    return sub;
}

// Does not unlink `sub` from its master list: callers pop it first (FileManageFreeList) or free it
// before it was ever pushed (FilemanageMakeNewSubFolder).
void FreeSubList(FileManSubList* sub)
{
    if (!sub)
        return;
    ZV_TRACE(ZV_TRACE_DETAIL, "sub(%p) nodepool(%p)\n", static_cast<void*>(sub), static_cast<void*>(sub->pool));
    if (g_queue_is_empty(&sub->files))
        ZV_TRACE(ZV_TRACE_DETAIL, "has no Node of sublist (%p)\n", static_cast<void*>(sub));
    // The nodes live in the pool: dropping the queues frees nothing.
    g_queue_init(&sub->files);
    g_queue_init(&sub->freeNodes);
    BBOX_FreeMem(sub->pool);
    BBOX_FreeMem(sub);
}

void FileManageFreeList(int kind)
{
    FileManKind* k = Kind(kind);
    if (!k)
        return;
    // Pops from the tail until the master list is empty, leaving it ready for new adds.
    while (GList* link = g_queue_pop_tail_link(&k->master))
        FreeSubList(SubOf(link));
    ZV_TRACE(ZV_TRACE_DETAIL, "has no sublist (%p)\n", static_cast<void*>(&k->master));
}

// Returns 1 when the file was added, else 0 via AddFail, whose step tells where: 0 bad kind or
// path, 1 and 3 no sub-list made, 5 no free node, 6 path too long.
int FilemanageAddFile(int ownerKind, int listKind, const char* folderPath, const char* filePath,
    std::uint64_t size, int capacity, int startNewSubList)
{
    FileManKind* k = Kind(listKind);
    if (!k || !filePath) {
        ZV_TRACE(ZV_TRACE_ERROR, "Invalid list(%p)\n", static_cast<void*>(k));
        return AddFail(0);
    }
    FileManSubList* target = nullptr;
    // Without a folder path a new sub-list takes the file's own folder, so
    // that the folder can be found and removed with its last file.
    std::string ownFolder;
    if (!folderPath) {
        const char* slash = std::strrchr(filePath, '/');
        if (slash)
            ownFolder.assign(filePath, static_cast<std::size_t>(slash - filePath));
    }
    // With neither a folder path nor a slash in the file path, a new sub-list gets no folder.
    const char* newFolder = folderPath ? folderPath : ownFolder.empty() ? nullptr : ownFolder.c_str();
    if (g_queue_is_empty(&k->master)) {
        target = AppendSub(k, capacity, newFolder);
        if (!target) {
            ZV_TRACE(ZV_TRACE_ERROR, "first MakeSubList failed\n");
            return AddFail(1);
        }
    } else {
        // A finished file goes to the sub-list of its own folder; names are
        // handed out before the previous file of the folder is finished.
        if (!folderPath && !startNewSubList) {
            // A full own sub-list falls through to the code below, so the file then goes to the
            // newest sub-list or a new one, not to its folder's.
            FileManSubList* own = SubOfFolder(k, filePath);
            if (own && own->taken < own->capacity) {
                target = own;
            } else if (!own && newFolder) {
                // Its sub-list went while the file was written (the recycler
                // emptied the folder): the folder gets one again, in order.
                target = InsertSubInOrder(k, capacity, newFolder);
                if (!target) {
                    ZV_TRACE(ZV_TRACE_ERROR, "first MakeSubList failed\n");
                    return AddFail(3);
                }
            }
        }
        if (!target) {
            FileManSubList* last = LastSub(k);
            // With capacity 100, a last sub-list holding 100 files, or any call with
            // startNewSubList set, gets a fresh sub-list; at 99 the file joins the last one.
            if (startNewSubList || last->taken >= last->capacity) {
                ZV_TRACE(ZV_TRACE_DETAIL, "sub list full or build(%d) cur(%d) max(%d). will be make new sub list\n",
                    startNewSubList, last->taken, last->capacity);
                target = AppendSub(k, capacity, newFolder);
                if (!target) {
                    ZV_TRACE(ZV_TRACE_ERROR, "first MakeSubList failed\n");
                    return AddFail(3);
                }
            } else {
                target = last;
            }
        }
    }
    // Taken from the head so that a node given back below is the next one handed out.
    GList* link = g_queue_pop_head_link(&target->freeNodes);
    if (!link) {
        ZV_TRACE(ZV_TRACE_ERROR, "get sublist node failed (%s)\n", kBugText);
        return AddFail(5);
    }
    // Raised before the length check and lowered again when the path is refused, so `taken` stays
    // equal to the nodes moved out of freeNodes.
    target->taken++;
    FileManNode* node = NodeOf(link);
    std::size_t length = std::strlen(filePath);
    // FILEMAN_PATH_SIZE counts the terminator: a path of exactly that many characters is refused,
    // one shorter is copied with its NUL.
    if (length >= FILEMAN_PATH_SIZE) {
        ZV_TRACE(ZV_TRACE_ERROR, "max string length is(%d) strlen(%d). %s\n", FILEMAN_PATH_SIZE,
            static_cast<int>(length), filePath);
        // The node goes back, so that a refused path does not shrink the pool.
        g_queue_push_head_link(&target->freeNodes, link);
        target->taken--;
        return AddFail(6);
    }
    std::memcpy(node->path, filePath, length + 1);
    node->size = size;
    g_queue_push_tail_link(&target->files, link);
    // Only an add into the owner's own kind notifies; filing into another kind's list is silent.
    if (ownerKind == listKind && k->notify)
        k->notify(0, filePath, nullptr);
    ZV_TRACE(ZV_TRACE_DETAIL, "cur dir(%s) list(%p) cur num of file(%d) max(%d)\n", target->path,
        static_cast<void*>(target), target->taken, target->capacity);
    return 1;
}

const char* FilemanageMakeNewSubFolder(int kind, const char* root, const char* folderName, const char* timeText)
{
    FileManKind* k = Kind(kind);
    if (!k || !root || !folderName || !timeText) {
        ZV_TRACE(ZV_TRACE_ERROR, "Invalid list(%p)\n", static_cast<void*>(k));
        SubFolderFail(0);
        return nullptr;
    }
    FileManSubList* last = LastSub(k);
    if (!last) {
        ZV_TRACE(ZV_TRACE_DETAIL, "master list(%p) is empty\n", static_cast<void*>(&k->master));
    } else if (last->path[0] && std::max(last->taken, last->named) < last->capacity) {
        last->named = std::max(last->taken, last->named) + 1;
        return last->path;
    }
    bool first = last == nullptr;
    // A new folder's sub-list always takes FILEMAN_DEFAULT_CAPACITY, whatever capacity later adds
    // pass.
    FileManSubList* sub = MakeSubList(FILEMAN_DEFAULT_CAPACITY);
    if (!sub) {
        ZV_TRACE(ZV_TRACE_ERROR, "first MakeSubList failed. %s\n", kBugText);
        SubFolderFail(first ? 1 : 4);
        return nullptr;
    }
    std::snprintf(sub->path, sizeof sub->path, "%s/%s/%s", root, folderName, timeText);
    // An existing folder is accepted; any other mkdir error frees the still unlinked sub-list and
    // fails with step 3 on an empty list, 6 otherwise.
    if (mkdir(BoardPath(sub->path).c_str(), 0777) != 0 && errno != EEXIST) {
        int error = errno;
        ZV_TRACE(ZV_TRACE_ERROR, first ? "make dir failed (%s) error(0x%08x)\n" : "mkdir make dir failed (%s) error(0x%08x)\n",
            sub->path, static_cast<unsigned>(error));
        FreeSubList(sub);
        SubFolderFail(first ? 3 : 6);
        return nullptr;
    }
    g_queue_push_tail_link(&k->master, &sub->link);
    if (first) {
        ZV_TRACE(ZV_TRACE_DETAIL, "mkdir sub(0x%08lx) dir:%s\n", reinterpret_cast<unsigned long>(sub), sub->path);
        ZV_TRACE(ZV_TRACE_DETAIL, "mkdir:%s\n", sub->path);
    } else {
        ZV_TRACE(ZV_TRACE_DETAIL, "sub(0x%08lx) dir:%s\n", reinterpret_cast<unsigned long>(sub), sub->path);
    }
    // Counts the name returned now as the folder's first.
    sub->named = 1;
    // The pointer is the sub-list's own field, valid only until that sub-list is freed.
    return sub->path;
}

int FileListSort(int kind)
{
    FileManKind* k = Kind(kind);
    if (!k) {
        ZV_TRACE(ZV_TRACE_ERROR, "Invalid list(%p)\n", static_cast<void*>(k));
        return 0;
    }
    // An empty master list counts as sorted.
    if (g_queue_is_empty(&k->master)) {
        ZV_TRACE(ZV_TRACE_DETAIL, "MasterList is empty\n");
        return 1;
    }
    bool detail = ZV_TraceLevel() >= ZV_TRACE_DETAIL;
    // Walks the list only when detail traces would be printed.
    auto traceFolders = [&](const char* title) {
        if (!detail)
            return;
        ZV_TRACE(ZV_TRACE_DETAIL, "%s", title);
        int i = 0;
        for (GList* l = k->master.head; l; l = l->next)
            ZV_TRACE(ZV_TRACE_DETAIL, "[%03d] directory : %s\n", i++, SubOf(l)->path);
    };
    traceFolders("directory list defore sort\n");
    // g_list_sort is a merge sort: stable, and it relinks without allocating.
    g_sameFolder = false;
    k->master.head = g_list_sort(k->master.head, CompareSubLists);
    // g_list_sort returns the new head, so the queue's tail must be found again; its length is
    // unchanged.
    k->master.tail = g_list_last(k->master.head);
    // Two sub-lists with the same folder fail the whole call before any file list is sorted,
    // though the folder list keeps its new order.
    if (g_sameFolder) {
        ZV_TRACE(ZV_TRACE_ERROR, "list has wrong directory name\n");
        return 0;
    }
    traceFolders("directory list after sort\n");
    for (GList* l = k->master.head; l; l = l->next) {
        FileManSubList* sub = SubOf(l);
        if (g_queue_is_empty(&sub->files)) {
            ZV_TRACE(ZV_TRACE_DETAIL, "sub list is 0\n");
            continue;
        }
        if (detail) {
            ZV_TRACE(ZV_TRACE_DETAIL, "file list defore sort\n");
            int i = 0;
            for (GList* n = sub->files.head; n; n = n->next)
                ZV_TRACE(ZV_TRACE_DETAIL, "[%03d] path : %s\n", i++, NodeOf(n)->path);
        }
        g_sameFile = false;
        sub->files.head = g_list_sort(sub->files.head, CompareNodes);
        sub->files.tail = g_list_last(sub->files.head);
        // A duplicate file name is traced but neither undoes this sort nor fails the call: later
        // sub-lists are still sorted and the result stays 1.
        if (g_sameFile) {
            ZV_TRACE(ZV_TRACE_ERROR, "list has wrong filename\n");
            continue;
        }
        if (detail) {
            ZV_TRACE(ZV_TRACE_DETAIL, "file list after sort\n");
            int i = 0;
            for (GList* n = sub->files.head; n; n = n->next)
                ZV_TRACE(ZV_TRACE_DETAIL, "[%03d] %s\n", i++, NodeOf(n)->path);
        }
    }
    ZV_TRACE(ZV_TRACE_DETAIL, "End of MasterList\n");
    return 1;
}
