// Storage manager: the in-memory inventory of the recordings on the card
// (one ordered list of sub-folders per kind, each with a fixed pool of file
// nodes), the byte limit of each kind and the recycling task that deletes
// the oldest file of a kind that outgrew its limit.
//
// Thread contract: start, stop and the status query run in the main thread.
// The initialisation (caller's thread or the initialisation task) builds the
// lists before the recycling task and the recording start; after that every
// change of a master list, sub-list, free-node list or current size is made
// under fileman.lock (FileManLock/FileManUnlock), which the naming and
// completion callbacks (engine threads) and the recycling task share.
#pragma once

#include "dvr_message.h"

#include <glib.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

enum FileManKindIndex {
    FILEMAN_INF = 0,       // "NORMAL"
    FILEMAN_EVT = 1,       // "EVENT"
    FILEMAN_PARK = 2,      // "PARK"
    FILEMAN_USR = 3,       // "MANUAL"
    FILEMAN_EJPG = 4,      // "EVENT_JPG"
    FILEMAN_UJPG = 5,      // "CAPTURE"
    FILEMAN_CAM = 6,       // "CAMERA"
    FILEMAN_BACKUP = 7,    // the backup folder, no sub-folders
    FILEMAN_KIND_COUNT = 8,
};

enum {
    FILEMAN_PATH_SIZE = 128,
    FILEMAN_DEFAULT_CAPACITY = 20,
    FILEMAN_RATIO_COUNT = 7,
};

// Reserve kept free of recordings: 210 MiB.
constexpr std::uint64_t FILEMAN_RESERVE = 220200960ull;
constexpr long FILEMAN_FAT_TYPE = 0x4D44;
constexpr std::uint64_t FILEMAN_DEL_BUG = ~0ull;  // FilemanageDelFile: lists inconsistent

extern const char* const kFileManFolderPattern;  // "^[0-9]{8}+_[0-9]{6}$"
extern const char* const kFileManFilePattern;

// Operation 0: a file node was added; 1: a file was removed.
typedef int (*FileManNotifyCallback)(int operation, const char* path, const char* path2);
// A file the recycler removed while the recorder is in parking mode.
typedef int (*FileManDeleteCallback)(const char* path);

struct FileManNode {
    GList link;                      // in the sub-list's file list or free-node list
    char path[FILEMAN_PATH_SIZE];
    std::uint64_t size;
};

struct FileManSubList {
    GList link;                      // in the kind's master list
    GQueue files;                    // FileManNode, oldest first
    char path[FILEMAN_PATH_SIZE];    // root/kind/YYYYMMDD_HHMMSS
    FileManNode* pool;               // `capacity` nodes
    GQueue freeNodes;
    int taken;
    int capacity;
    // Names handed out into this folder by FilemanageMakeNewSubFolder. The
    // engine names its next file before it closes the previous one, so the
    // completed files lag the names by one; counting names keeps a folder
    // at its capacity.
    int named;
};

struct FileManKind {
    GQueue master;                   // FileManSubList, oldest first
    std::uint64_t curSize;
    std::uint64_t limit;
    int maxFiles;                    // backup kind only
    FileManNotifyCallback notify;
    FileManDeleteCallback onDelete;
};

struct FileMan {
    FileManKind kinds[FILEMAN_KIND_COUNT];
    char root[FILEMAN_PATH_SIZE];
    std::uint64_t cardTotal;
    std::uint64_t cardFree;
    std::uint64_t managedTotal;
    std::int32_t ratio[FILEMAN_RATIO_COUNT];
    char backupPath[FILEMAN_PATH_SIZE];
    std::uint64_t backupLimit;
    pthread_mutex_t* lock;           // created by the initialisation
    std::int32_t channels;
};

struct FileManInfo {
    const char* root;              // "/mnt/mmc"
    const int* ratio;              // seven percentages: NORMAL, EVENT, PARK, 0, 0, 0, 0
    int channels;
    const char* backupPath;
    std::uint64_t backupLimit;     // bytes
    int backupFilesPerFolder;      // 30
};

extern FileMan fileman;
extern FileMan* pDvrFileman;        // &fileman while started, else null
extern std::atomic<int> g_FileManRun;  // run flag of the recycling task

// Kind folder name ("NORMAL") and trace word ("inf").
const char* FileManFolderName(int kind);

// ---- start and stop (dvr_fileman.cpp) ----
int FileManageStart(DVR_MSG_HANDLE queue, FileManInfo* info, int asynchronous);
int FileManageGetStatusofAsyncStart();
void FileManageStop();
int FilemanageClear(const char* root);
int FileManageInit();

// ---- lists (fileman_list.cpp); callers hold the lock once it exists ----
FileManSubList* MakeSubList(int capacity);
void FreeSubList(FileManSubList* sub);
void FileManageFreeList(int kind);
int FilemanageAddFile(int ownerKind, int listKind, const char* folderPath, const char* filePath,
    std::uint64_t size, int capacity, int startNewSubList);
const char* FilemanageMakeNewSubFolder(int kind, const char* root, const char* folderName, const char* timeText);
int FileListSort(int kind);
void FileManLock();
void FileManUnlock();

// ---- the card (fileman_build.cpp) ----
int FileManagePatternMatch(const char* pattern, const char* name);
std::uint64_t FileManageBuildFolderList(int kind, const char* root, const char* folderName, int* error);
// Advances the clock when the newest recording of the kind is dated later
// than now.
void ChkFileTime(int kind);
// Traces the errno text of a failed stat.
void FileManTraceErrno(int error);

// ---- power-cut recovery (fileman_recover.cpp) ----
// Repairs, in a background task, every ".tmp" recording the lists hold (a
// file cut by a power loss) and completes it as its completion callback
// would have: container extension, allocated size, same place in the
// lists. Returns the number of files handed to the task.
int FileManageRecoverStart();
// Ends the task after the file it is repairing.
void FileManageRecoverStop();
// Repairs and completes one listed file of a kind now: 1 when it was
// completed, 0 when it stays as it is.
int FileManageRecoverFile(int kind, const char* path);

// ---- quota and recycling (fileman_recycle.cpp) ----
std::uint64_t FilemanageDelFile(int ownerKind, int listKind, char* pathOut);
int FileManageConfirmSize(int kind, int repeat);
void* FileManageTask(void* manager);
int FileManageStartTask();
void FileManageStopTask();
// Limit of one kind: managed total / 100 * ratio.
std::uint64_t FileManLimit(std::uint64_t managedTotal, int ratio);
// Replaces the pauses of the recycler (1 s per pass and after a deletion);
// null restores real sleeping. For tests, before the task starts.
void FileManageSetSleep(void (*sleepMs)(int ms));
// Starts a joinable thread with at least `stack` bytes of stack: true
// when it runs.
bool FileManCreateThread(pthread_t* thread, void* (*body)(void*), void* argument, std::size_t stack);
// Task stacks: 16 KiB on the board; the PC's C library and the sanitizers
// need more for the same calls.
constexpr std::size_t FILEMAN_TASK_STACK = 16 * 1024;
// The queue given to FileManageStart (DVR_FILEMAN_ERROR goes there).
DVR_MSG_HANDLE FileManQueue();
