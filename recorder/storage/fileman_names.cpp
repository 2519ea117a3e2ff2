// Recording file names and completion (see fileman_names.h).
#include "fileman_names.h"

#include "app_blackbox.h"
#include "board.h"
#include "board_root.h"
#include "dvr_config.h"
#include "dvr_enm.h"
#include "dvr_fileman.h"
#include "dvr_ipc.h"
#include "dvr_log.h"
#include "dvr_main.h"
#include "dvr_transfer.h"
#include "fileman_chain.h"
#include "hvbbsetup.h"
#include "zv_trace.h"
#include "zvbb_msg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

// Holds only the bare file name (the part after the last '/') of the latest continuous, event or
// parking file named in stand-alone mode; snprintf bounds the copy to the array size.
char g_LastMakeFile[FILEMAN_LAST_MAKE_FILE_SIZE];
// Extension() reads this on every call, so a change affects only names made or completed
// afterwards; any value other than 1 gives "avi".
int g_FileFormat = 0;
const char* const kSubRecFolder = "/mnt/mmc/subrec";

namespace {

// Final-name buffers for RecordingDone, one per renaming kind (continuous, event, parking), so
// completions of different kinds never write the same buffer.
char g_infName[FILEMAN_PATH_SIZE];
char g_evtName[FILEMAN_PATH_SIZE];
char g_prkName[FILEMAN_PATH_SIZE];

// Formats a name for the engine's buffer; a name that would not fit in
// 128 bytes is refused rather than cut (buffer untouched).
bool FormatPath(char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool FormatPath(char* path, const char* format, ...)
{
    // The scratch buffer is four times the path size, so a refused name is still traced in full up
    // to 511 characters; vsnprintf returns the full wanted length either way.
    char text[FILEMAN_PATH_SIZE * 4];
    va_list list;
    va_start(list, format);
    int length = std::vsnprintf(text, sizeof text, format, list);
    va_end(list);
    // A negative length is a formatting error. With a 128-byte path the longest accepted name is
    // 127 characters; length 128 is refused because its terminating NUL would not fit.
    if (length < 0 || length >= FILEMAN_PATH_SIZE) {
        ZV_TRACE(ZV_TRACE_ERROR, "max string length is(%d) strlen(%d). %s\n", FILEMAN_PATH_SIZE, length, text);
        return false;
    }
    // Copies length + 1 bytes so the terminating NUL comes along.
    std::memcpy(path, text, static_cast<std::size_t>(length) + 1);
    return true;
}

const char* Extension()
{
    return g_FileFormat == 1 ? "mp4" : "avi";
}

// The default argument is evaluated at each call. localtime_r fills a local struct, so concurrent
// engine threads do not share the result. The text is 15 characters in the form YYYYMMDD_HHMMSS.
void TimeText(char* text, std::size_t size, time_t now = board_time())
{
    std::tm local {};
    localtime_r(&now, &local);
    std::snprintf(text, size, "%4d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
        local.tm_hour, local.tm_min, local.tm_sec);
}

int Channels()
{
    // The channel count comes from the file manager when it exists, else from the configuration.
    return pDvrFileman ? pDvrFileman->channels : g_DvrCfg.videoChannels;
}

bool ParkingMode()
{
    // False when there is no app instance.
    return g_pBbAppInst && g_pBbAppInst->dvrMode == 2;
}

// The sub-folder that the next file of `kind` goes into, copied while the
// lock keeps the recycler from freeing its sub-list.
bool SubFolder(int kind, const char* timeText, char* folder)
{
    bool found = false;
    FileManLock();
    if (pDvrFileman) {
        const char* path = FilemanageMakeNewSubFolder(kind, pDvrFileman->root, FileManFolderName(kind), timeText);
        if (path) {
            // Copied before the unlock because `path` points into a sub-list that the recycler may
            // free once the lock is released.
            std::snprintf(folder, FILEMAN_PATH_SIZE, "%s", path);
            found = true;
        }
    }
    FileManUnlock();
    return found;
}

struct NameKind {
    int kind;
    // The arguments fill the format in this order: the sub-folder, the time text, the number, the
    // extension. The letter after the time marks the kind: I, E, M, A, EVT or USR.
    const char* format;      // sub-folder, time, number, extension
    const char* error;       // into dvr_last_error
    const char* trace;
};

const NameKind kInf {FILEMAN_INF, "%s/%s_I%d.%s", "MakeINFFileName() error!", "GetINFFileName(%s)\n"};
const NameKind kEvt {FILEMAN_EVT, "%s/%s_E%d.%s", "MakeEVTFileName() error!", "MakeEVTFileName(%s)\n"};
const NameKind kPrk {FILEMAN_PARK, "%s/%s_M%d.%s", "MakePRKFileName() error!", "MakePRKFileName(%s)\n"};
const NameKind kUsr {FILEMAN_USR, "%s/%s_A%d.%s", "MakeUSRFileName() error!", "MakeUSERFileName(%s)\n"};
const NameKind kEjpg {FILEMAN_EJPG, "%s/%s_EVT%d.%s", "MakeEventJPGFileName() error!", "MakeEventJPGFileName(%s)\n"};
const NameKind kUjpg {FILEMAN_UJPG, "%s/%s_USR%d.%s", "MakeUserJPGFileName() error!", "MakeUserJPGFileName(%s)\n"};

// Names a file of a managed kind; false (buffer untouched) when its
// sub-folder cannot be had.
bool MakeName(const NameKind& k, int number, const char* extension, char* path)
{
    if (!path)
        return false;
    // Names tell the second a file started. Two files may start within one
    // second (the recorder stopped and started again at once): the later one
    // takes the next free second, since its name would replace the first
    // file when it is completed.
    const time_t now = board_time();
    char name[FILEMAN_PATH_SIZE];
    for (int later = 0; later < 60; ++later) {
        char timeText[32];
        TimeText(timeText, sizeof timeText, now + later);
        char folder[FILEMAN_PATH_SIZE];
        // The sub-folder is looked up again for each candidate second because the time text
        // decides which folder the file goes into.
        if (!SubFolder(k.kind, timeText, folder)) {
            ZV_TRACE(ZV_TRACE_ERROR, "failed get sub dir path\n");
            DvrSetLastError("%s", k.error);
            return false;
        }
        // A name too long for the buffer ends the search; `path` stays untouched.
        if (!FormatPath(name, k.format, folder, timeText, number, extension))
            return false;
        char final[FILEMAN_PATH_SIZE];
        FileManFinalName(name, final);
        struct stat info {};
        // Both names must be free, because a completed file has already been renamed to the
        // container extension. For example, if …_120005_I2.tmp is gone but …_120005_I2.avi exists,
        // the next try uses 120006. After 60 tries the loop ends, and `name` keeps the last
        // candidate.
        if (board_stat(name, &info) != 0 && board_stat(final, &info) != 0)
            break;
    }
    // FormatPath has already limited `name` to under FILEMAN_PATH_SIZE bytes, so the copy, NUL
    // included, fits in a caller's buffer of that size.
    std::memcpy(path, name, std::strlen(name) + 1);
    return true;
}

// The user log, the messenger and the UI learn of a continuous, event or
// parking file when it is named.
int Announce(const NameKind& k, char* path)
{
    // These kinds are named with the "tmp" extension and numbered by channel count; RecordingDone
    // later renames them to the container extension.
    if (!MakeName(k, Channels(), "tmp", path))
        return 0;
    LogPutFormat("Create %s", path);
    // Only in parking mode are event and parking (motion) files added to the Enm lists; continuous
    // files never are.
    if (ParkingMode()) {
        if (k.kind == FILEMAN_EVT)
            EnmAddEvt(path);
        else if (k.kind == FILEMAN_PARK)
            EnmAddMot(path);
    }
    if (BboxAppisStandAloneMode()) {
        const char* slash = std::strrchr(path, '/');
        std::snprintf(g_LastMakeFile, sizeof g_LastMakeFile, "%s", slash ? slash + 1 : path);
    } else {
        // Sends the full path; the length excludes the NUL.
        DVRIPCToUISend2(ZVBB_UI_FILE_MADE, path, static_cast<int>(std::strlen(path)));
    }
    ZV_TRACE(ZV_TRACE_INFO, k.trace, path);
    return 1;
}

// Stats a finished file: its allocated size (blocks x 512), or false after
// tracing the failure.
bool AllocatedSize(const char* path, std::uint64_t* size, int* error)
{
    struct stat info {};
    int result = board_stat(path, &info);
    // errno is saved before the trace call can change it.
    if (result != 0) {
        *error = errno;
        ZV_TRACE(ZV_TRACE_ERROR, "(%s) g_stat error (%d)\n", path, result);
        return false;
    }
    *size = static_cast<std::uint64_t>(info.st_blocks) * 512u;
    return true;
}

bool AddToList(int kind, const char* path, std::uint64_t size, int capacity)
{
    // Returns false without touching the chain when there is no file manager.
    if (!pDvrFileman)
        return false;
    // Queued before the recycler can see the file, so its entry comes
    // before any removal entry.
    FileManChainCompleted(pDvrFileman->root, path);
    FileManLock();
    // FilemanageAddFile reports success as 1. The kind's total grows only when the file was really
    // listed.
    bool added = FilemanageAddFile(kind, kind, nullptr, path, size, capacity, 0) == 1;
    if (added)
        pDvrFileman->kinds[kind].curSize += size;
    FileManUnlock();
    return added;
}

// Completion of a continuous, event or parking file.
int RecordingDone(int kind, int code, char* buffer, const char* path)
{
    if (!path)
        return 0;
    ZV_TRACE(ZV_TRACE_INFO, "Done (%s)\n", path);
    // `buffer` gets the final name. It stays equal to `path` when `path` already carries the
    // container extension or is too long to change.
    FileManFinalName(path, buffer);
    const char* name = buffer;
    if (std::strcmp(path, buffer) != 0) {
        if (rename(BoardPath(path).c_str(), BoardPath(buffer).c_str()) != 0)
            name = path;  // the file keeps its temporary name
        else
            FileManSyncFolderOf(buffer);
    }
    bool uiEventDone = kind == FILEMAN_EVT && !BboxAppisStandAloneMode();
    std::uint64_t size = 0;
    int error = 0;
    // Without a size the file is not listed; the errno is logged and traced.
    if (!AllocatedSize(name, &size, &error)) {
        LogPutFormat("Error %s (%d)", name, error);
        FileManTraceErrno(error);
        BboxAppModeControl(2048);
    } else if (!pDvrFileman) {
        LogPutFormat("Closed %s", name);
    } else if (AddToList(kind, name, size, FILEMAN_DEFAULT_CAPACITY)) {
        LogPutFormat("Closed %s", name);
    } else {
        LogPutFormat("(%s) add file fail", name);
        if (kind == FILEMAN_INF)
            ZV_TRACE(ZV_TRACE_ERROR, " (%s) add file fail\n", name);
    }
    // The UI hears of the event's end whatever the stat or list outcome was.
    if (uiEventDone)
        DVRIPCToUISend(ZVBB_UI_EVENT_DONE);
    // Runs for every non-null path, whether or not the file was listed.
    BboxAppDoneCallback(code);
    return 1;
}

// Completion of a manual, still or backup file: written under its final
// name, no user-log line.
int PlainDone(int kind, int code, int capacity, const char* path)
{
    if (!path)
        return 0;
    ZV_TRACE(ZV_TRACE_INFO, "Done (%s)\n", path);
    std::uint64_t size = 0;
    int error = 0;
    if (!AllocatedSize(path, &size, &error)) {
        FileManTraceErrno(error);
        BboxAppModeControl(2048);
    } else if (pDvrFileman && !AddToList(kind, path, size, capacity)) {
        ZV_TRACE(ZV_TRACE_ERROR, "(%s) add file fail\n", path);
    }
    BboxAppDoneCallback(code);
    return 1;
}

}  // namespace

void FileManFinalName(const char* path, char* buffer)
{
    std::snprintf(buffer, FILEMAN_PATH_SIZE, "%s", path);
    char* slash = std::strrchr(buffer, '/');
    // The search for '.' starts at the last slash, so a dot in a folder name is never taken for
    // the extension; with no dot the extension is appended.
    char* dot = std::strrchr(slash ? slash : buffer, '.');
    std::size_t stem = dot ? static_cast<std::size_t>(dot - buffer) : std::strlen(buffer);
    // Four bytes are needed for '.' plus a three-letter extension, and the NUL must still fit.
    // With 128 bytes, stem 123 gives "….avi" ending at byte 126, while stem 124 keeps the name as
    // it is.
    if (stem + 4 >= FILEMAN_PATH_SIZE) {
        std::snprintf(buffer, FILEMAN_PATH_SIZE, "%s", path);  // no room: keep the name
        return;
    }
    std::snprintf(buffer + stem, FILEMAN_PATH_SIZE - stem, ".%s", Extension());
}

void FileManSyncFolderOf(const char* path)
{
    std::string folder = BoardPath(path);
    std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return;
    // A slash at position 0 means the root folder, so "/" is kept rather than an empty string.
    folder.resize(slash ? slash : 1);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Syncing the directory, not the file, is what makes the new directory entry durable.
    fsync(fd);
    close(fd);
}

int MakeINFFileName(void*, int, char* path)
{
    return Announce(kInf, path);
}

int MakeEVTFileName(void*, int, char* path)
{
    if (Announce(kEvt, path))
        return 1;
    // No completion follows a refused file: the event ends here.
    BboxAppRecordRefused(BB_EVT);
    if (!BboxAppisStandAloneMode())
        DVRIPCToUISend(ZVBB_UI_EVENT_DONE);
    return 0;
}

int MakePRKFileName(void*, int, char* path)
{
    return Announce(kPrk, path);
}

int MakeUSRFileName(void*, int, char* path)
{
    // Manual files get the container extension at once, so UsrRecDoneCallback needs no rename. No
    // log line, Enm entry or UI message is made for them.
    if (!MakeName(kUsr, Channels(), Extension(), path)) {
        BboxAppRecordRefused(BB_USR);  // no completion follows a refused file
        return 0;
    }
    ZV_TRACE(ZV_TRACE_INFO, kUsr.trace, path);
    return 1;
}

int MakeEventJPGFileName(void*, int index, char* path)
{
    // `index` is the channel and becomes the number in the name.
    if (!MakeName(kEjpg, index, "jpg", path))
        return 0;
    ZV_TRACE(ZV_TRACE_INFO, kEjpg.trace, path);
    return 1;
}

int MakeUserJPGFileName(void*, int index, char* path)
{
    if (!MakeName(kUjpg, index, "jpg", path))
        return 0;
    ZV_TRACE(ZV_TRACE_INFO, kUjpg.trace, path);
    return 1;
}

int MakeBackUPFileName(void*, int, char* path)
{
    if (!path)
        return 0;
    char timeText[32];
    TimeText(timeText, sizeof timeText);
    // The folder from the file manager wins when it is non-empty. No sub-folder is made and no
    // existing file is checked for.
    const char* folder = pDvrFileman && pDvrFileman->backupPath[0] ? pDvrFileman->backupPath : g_DvrCfg.backupPath;
    if (!FormatPath(path, "%s/%s_B%d.%s", folder, timeText, Channels(), Extension()))
        return 0;
    ZV_TRACE(ZV_TRACE_INFO, "MakeBackUPFileName(%s)\n", path);
    return 1;
}

int MakeSUBFileName(void*, int, char* path)
{
    if (!path)
        return 0;
    char timeText[32];
    TimeText(timeText, sizeof timeText);
    // These names have no number and no kind letter; the folder is fixed.
    if (!FormatPath(path, "%s/%s.%s", kSubRecFolder, timeText, Extension()))
        return 0;
    ZV_TRACE(ZV_TRACE_INFO, "MakeSubFileName(%s)\n", path);
    return 1;
}

int INFRecDoneCallback(void*, const char* path)
{
    // Each renaming kind passes its own buffer from the ones above.
    return RecordingDone(FILEMAN_INF, FILEMAN_DONE_INF, g_infName, path);
}

int EVTRecDoneCallback(void*, const char* path)
{
    return RecordingDone(FILEMAN_EVT, FILEMAN_DONE_EVT, g_evtName, path);
}

int ParkRecDoneCallback(void*, const char* path)
{
    return RecordingDone(FILEMAN_PARK, FILEMAN_DONE_PARK, g_prkName, path);
}

int UsrRecDoneCallback(void*, const char* path)
{
    return PlainDone(FILEMAN_USR, FILEMAN_DONE_USR, FILEMAN_DEFAULT_CAPACITY, path);
}

int EventJPGRecDoneCallback(void*, const char* path)
{
    return PlainDone(FILEMAN_EJPG, FILEMAN_DONE_EJPG, FILEMAN_DEFAULT_CAPACITY, path);
}

int UserJPGRecDoneCallback(void*, const char* path)
{
    return PlainDone(FILEMAN_UJPG, FILEMAN_DONE_UJPG, FILEMAN_DEFAULT_CAPACITY, path);
}

int BackUPRecDoneCallback(void*, const char* path)
{
    // Without a file manager, or with no positive limit set, backups are listed with a capacity of
    // 30.
    int capacity = pDvrFileman && pDvrFileman->kinds[FILEMAN_BACKUP].maxFiles > 0
        ? pDvrFileman->kinds[FILEMAN_BACKUP].maxFiles
        : 30;
    return PlainDone(FILEMAN_BACKUP, FILEMAN_DONE_BACKUP, capacity, path);
}

int SUBRecDoneCallback(void*, const char* path)
{
    if (!path)
        return 0;
    std::uint64_t size = 0;
    int error = 0;
    // A failed stat still lets the file be queued, with size 0.
    if (!AllocatedSize(path, &size, &error))
        FileManTraceErrno(error);
    ZV_TRACE(ZV_TRACE_INFO, "Done (%s) size(%d)\n", path, static_cast<int>(size));
    // These files go to the transfer queue, not into any list, and no done callback is made; 1 is
    // returned even if queuing fails.
    if (!DVRTransferQueueFile(path, static_cast<int>(size)))
        ZV_TRACE(ZV_TRACE_ERROR, "message send fail\n");
    return 1;
}
