// Recording file names and completion: the naming callbacks the recording
// engine calls when it opens a file and the completion callbacks it calls
// once a file is closed.
//
// Thread contract: all callbacks run on the engine's threads. Each of the
// three renaming completions owns its name buffer (one file of a kind is
// finished at a time); list and size updates hold fileman.lock;
// g_LastMakeFile is written here and read by the overlay without a lock
// (a bounded copy: at worst a mixed name for one frame).
#pragma once

enum {
    FILEMAN_LAST_MAKE_FILE_SIZE = 4096,
};

// Completion codes handed to BboxAppDoneCallback.
enum FileManDoneCode {
    FILEMAN_DONE_INF = 3,
    FILEMAN_DONE_PARK = 6,
    FILEMAN_DONE_EVT = 9,
    FILEMAN_DONE_EJPG = 10,
    FILEMAN_DONE_USR = 11,
    FILEMAN_DONE_UJPG = 12,
    FILEMAN_DONE_BACKUP = 18,
};

extern char g_LastMakeFile[FILEMAN_LAST_MAKE_FILE_SIZE];
// 0: files are AVI ("avi"); 1: MP4 ("mp4"). No configuration key sets it.
extern int g_FileFormat;

// The sub-recording folder, outside the managed lists.
extern const char* const kSubRecFolder;  // "/mnt/mmc/subrec"

// `path` with the container extension in `buffer` (FILEMAN_PATH_SIZE
// bytes): what follows the last '.' of the file name is replaced, or "."
// and the extension appended.
void FileManFinalName(const char* path, char* buffer);
// Makes a rename in the folder of `path` durable (the folder is synced).
void FileManSyncFolderOf(const char* path);

// Naming: writes the file's full path into `path` (at least 128 bytes);
// leaves it untouched on failure. `index` is the channel for stills.
int MakeINFFileName(void* context, int index, char* path);
int MakeEVTFileName(void* context, int index, char* path);
int MakePRKFileName(void* context, int index, char* path);
int MakeUSRFileName(void* context, int index, char* path);
int MakeEventJPGFileName(void* context, int index, char* path);
int MakeUserJPGFileName(void* context, int index, char* path);
int MakeBackUPFileName(void* context, int index, char* path);
int MakeSUBFileName(void* context, int index, char* path);

// Completion of the file at `path`.
int INFRecDoneCallback(void* context, const char* path);
int EVTRecDoneCallback(void* context, const char* path);
int ParkRecDoneCallback(void* context, const char* path);
int UsrRecDoneCallback(void* context, const char* path);
int EventJPGRecDoneCallback(void* context, const char* path);
int UserJPGRecDoneCallback(void* context, const char* path);
int BackUPRecDoneCallback(void* context, const char* path);
int SUBRecDoneCallback(void* context, const char* path);
