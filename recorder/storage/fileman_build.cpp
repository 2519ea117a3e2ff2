// Building a kind's lists from the card: name patterns, the walk of the
// kind folder and its sub-folders, and the start-up clock check.
#include "dvr_fileman.h"

#include "board.h"
#include "board_root.h"
#include "dvr_rtc.h"
#include "zv_trace.h"

#include <dirent.h>
#include <regex.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

// Builds a kind's in-memory lists from what is on the card. FileManageBuildFolderList walks the
// kind folder, keeps sub-folders whose names match the folder pattern, reads each one's names with
// ReadSubFolder and passes the matching regular files to FilemanageAddFile through AddSubFolder,
// adding up their sizes. Empty sub-folders are removed along the way. The two known patterns are
// compiled once by Patterns and reused by FileManagePatternMatch, while any other pattern is
// compiled per call. ChkFileTime reads the stamp in the last listed file's name and moves the RTC
// forward when the board clock is behind it.
const char* const kFileManFolderPattern = "^[0-9]{8}+_[0-9]{6}$";
// Matching ignores case (REG_ICASE): an eight-digit, underscore, six-digit stamp, then an
// underscore, a letter and a digit, one more character, and a three-character extension whose last
// character may be a digit.
const char* const kFileManFilePattern = "^[0-9]{8}+_[0-9]{6}+_[A-Z]{1}[0-9]{1}.[A-Z]{2}[A-Z0-9]{1}$";

namespace {

// The two recording patterns are compiled once per process and shared;
// regexec on one compiled expression is safe from several threads.
struct Compiled {
    regex_t folder {};
    regex_t file {};
    // False when regcomp failed; FileManagePatternMatch then falls through and compiles the
    // pattern for that call.
    bool folderOk = false;
    bool fileOk = false;
};

const Compiled& Patterns()
{
    static Compiled compiled;
    static std::once_flag once;
    // call_once keeps two threads that call first from compiling into the same regex_t at once.
    std::call_once(once, [] {
        compiled.folderOk = regcomp(&compiled.folder, kFileManFolderPattern, REG_EXTENDED | REG_ICASE | REG_NOSUB) == 0;
        compiled.fileOk = regcomp(&compiled.file, kFileManFilePattern, REG_EXTENDED | REG_ICASE | REG_NOSUB) == 0;
    });
    return compiled;
}

int Match(const regex_t* expression, const char* name)
{
    // Returns 1 or 0 so it can be handed back as FileManagePatternMatch's int result.
    int matched = regexec(expression, name, 0, nullptr, 0) == 0;
    // The level is checked first so the trace line is only formatted when detail tracing is on.
    if (ZV_TraceLevel() >= ZV_TRACE_DETAIL)
        ZV_TRACE(ZV_TRACE_DETAIL, matched ? "matching success : %s\n" : "pattern not matched : %s\n", name);
    return matched;
}

bool IsDotEntry(const char* name)
{
    // name[2] is read only when name[1] is '.', so a one-character name is never read past its
    // terminator.
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// A FAT card has no links; one found there (a card written on a PC, a
// simulated card) is never a sub-folder or a recording of ours, whatever it
// points at. One whose target cannot be read fails its stat as before.
bool IsLink(int folder, const char* name)
{
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW stats the link itself; if that stat fails, the name counts as not a
    // link.
    return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Reads the matching and the foreign names of one sub-folder.
void ReadSubFolder(DIR* dir, std::vector<std::string>* matched, int* notMatched)
{
    bool detail = ZV_TraceLevel() >= ZV_TRACE_DETAIL;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        if (IsDotEntry(entry->d_name))
            continue;
        // Non-matching names are only counted, not kept; only matched names reach AddSubFolder.
        if (FileManagePatternMatch(kFileManFilePattern, entry->d_name))
            matched->emplace_back(entry->d_name);
        else
            ++*notMatched;
        if (detail)
            ZV_TRACE(ZV_TRACE_DETAIL, "cur file count(%d) filename:%s\n", ++count, entry->d_name);
    }
    ZV_TRACE(ZV_TRACE_DETAIL, "cur file matched(%d) notmatched(%d)\n", static_cast<int>(matched->size()), *notMatched);
}

// Adds the matching files of one sub-folder; the sum of their sizes, or
// 0 with *stop set when adding failed.
std::uint64_t AddSubFolder(int kind, DIR* dir, const char* subPath, const std::vector<std::string>& names,
    int* error, bool* stop)
{
    // The sub-list gets at least the default capacity, or room for every matched name when there
    // are more of them.
    int capacity = std::max<int>(FILEMAN_DEFAULT_CAPACITY, static_cast<int>(names.size()));
    std::uint64_t sum = 0;
    // Stays true until a file is actually added, so a file skipped for a failed stat or for not
    // being regular does not use up the sub-list's opening.
    bool first = true;
    char filePath[FILEMAN_PATH_SIZE * 4 + 260];
    for (const std::string& name : names) {
        std::snprintf(filePath, sizeof filePath, "%s/%s", subPath, name.c_str());
        struct stat info {};
        // This stat follows links, so a link whose target cannot be read fails here and sets
        // *error, even though IsLink would later reject it.
        int result = fstatat(dirfd(dir), name.c_str(), &info, 0);
        if (result != 0) {
            int why = errno;
            ZV_TRACE(ZV_TRACE_ERROR, "%s g_stat error (%d)\n", filePath, result);
            FileManTraceErrno(why);
            *error = result;
            // A failed stat skips only this file; the walk goes on and the sum counts the files
            // that were added.
            continue;
        }
        if (!S_ISREG(info.st_mode) || IsLink(dirfd(dir), name.c_str()))
            continue;  // a folder or a link named like a recording is not one
        ZV_TRACE(ZV_TRACE_DETAIL, "AddFile (%s)\n", filePath);
        // The first file of a sub-folder opens its sub-list.
        if (!FilemanageAddFile(kind, kind, subPath, filePath, static_cast<std::uint64_t>(info.st_size), capacity,
                first)) {
            ZV_TRACE(ZV_TRACE_ERROR, "AddFile failed (%s)\n", filePath);
            *error = -1;
            *stop = true;
            return 0;
        }
        first = false;
        sum += static_cast<std::uint64_t>(info.st_size);
    }
    return sum;
}

}  // namespace

// Only logs: known errno values by name, anything else by number.
void FileManTraceErrno(int error)
{
    switch (error) {
    case ENOTDIR: ZV_TRACE(ZV_TRACE_ERROR, "error ENOTDIR\n"); break;
    case ENAMETOOLONG: ZV_TRACE(ZV_TRACE_ERROR, "error ENAMETOOLONG\n"); break;
    case ENOENT: ZV_TRACE(ZV_TRACE_ERROR, "error ENOENT\n"); break;
    case ELOOP: ZV_TRACE(ZV_TRACE_ERROR, "error ELOOP\n"); break;
    case EFAULT: ZV_TRACE(ZV_TRACE_ERROR, "error EFAULT\n"); break;
    case EIO: ZV_TRACE(ZV_TRACE_ERROR, "error EIO\n"); break;
    case ENOMEM: ZV_TRACE(ZV_TRACE_ERROR, "error ENOMEM\n"); break;
    case ENOSYS: ZV_TRACE(ZV_TRACE_ERROR, "error ENOSYS\n"); break;
    case EACCES: ZV_TRACE(ZV_TRACE_ERROR, "error EACCES\n"); break;
    case EOVERFLOW: ZV_TRACE(ZV_TRACE_ERROR, "error EOVERFLOW\n"); break;
    default: ZV_TRACE(ZV_TRACE_ERROR, "error UNKNOWN(%d)\n", error); break;
    }
}

int FileManagePatternMatch(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return 0;
    const Compiled& compiled = Patterns();
    // A pointer comparison handles the usual callers that pass the constants themselves, before
    // falling back to strcmp.
    if (pattern == kFileManFilePattern || std::strcmp(pattern, kFileManFilePattern) == 0) {
        if (compiled.fileOk)
            return Match(&compiled.file, name);
    } else if (pattern == kFileManFolderPattern || std::strcmp(pattern, kFileManFolderPattern) == 0) {
        if (compiled.folderOk)
            return Match(&compiled.folder, name);
    }
    // Any other pattern is compiled for this one use.
    regex_t expression;
    if (regcomp(&expression, pattern, REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0) {
        ZV_TRACE(ZV_TRACE_ERROR, "egular expresstion fail for pattern match");
        return 0;
    }
    int matched = Match(&expression, name);
    regfree(&expression);
    return matched;
}

std::uint64_t FileManageBuildFolderList(int kind, const char* root, const char* folderName, int* error)
{
    int ignored = 0;
    // *error is optional; writes go to a local when the caller passes null.
    if (!error)
        error = &ignored;
    char kindPath[FILEMAN_PATH_SIZE * 2];
    std::snprintf(kindPath, sizeof kindPath, "%s/%s", root, folderName);
    DIR* top = opendir(BoardPath(kindPath).c_str());
    // A missing kind folder yields 0 and leaves *error untouched.
    if (!top)
        return 0;
    std::uint64_t total = 0;
    char subPath[FILEMAN_PATH_SIZE * 2 + 260];
    std::vector<std::string> names;
    while (dirent* entry = readdir(top)) {
        if (IsDotEntry(entry->d_name))
            continue;
        std::snprintf(subPath, sizeof subPath, "%s/%s", kindPath, entry->d_name);
        struct stat info {};
        // Any sub-folder entry that cannot be stat'ed ends the whole walk with 0, even after
        // earlier sub-folders were added.
        int result = fstatat(dirfd(top), entry->d_name, &info, 0);
        if (result != 0) {
            int why = errno;
            ZV_TRACE(ZV_TRACE_ERROR, "%s folder get stat failed ret(%d)\n", subPath, result);
            FileManTraceErrno(why);
            *error = result;
            closedir(top);
            return 0;
        }
        // Plain files, folders named otherwise, and links are skipped without touching *error.
        if (!S_ISDIR(info.st_mode) || !FileManagePatternMatch(kFileManFolderPattern, entry->d_name)
            || IsLink(dirfd(top), entry->d_name))
            continue;
        ZV_TRACE(ZV_TRACE_DETAIL, "maxfile (%d)\n", FILEMAN_DEFAULT_CAPACITY);
        DIR* sub = opendir(BoardPath(subPath).c_str());
        if (!sub) {
            ZV_TRACE(ZV_TRACE_ERROR, "dir_open failed (%s)\n", subPath);
            *error = -1;
            closedir(top);
            return 0;
        }
        struct stat subInfo {};
        result = fstat(dirfd(sub), &subInfo);
        if (result != 0) {
            int why = errno;
            ZV_TRACE(ZV_TRACE_ERROR, "%s statfs error (%d)\n", subPath, result);
            FileManTraceErrno(why);
            *error = result;
            closedir(sub);
            closedir(top);
            return 0;
        }
        // One vector is reused across sub-folders to keep its storage.
        names.clear();
        int foreign = 0;
        ReadSubFolder(sub, &names, &foreign);
        std::uint64_t sum = 0;
        if (names.empty()) {
            // Only an empty folder goes; one with foreign files stays.
            if (rmdir(BoardPath(subPath).c_str()) == 0)
                ZV_TRACE(ZV_TRACE_INFO, "removed : %s\n", subPath);
            else
                ZV_TRACE(ZV_TRACE_ERROR, "dir remove error(%d) : %s\n", errno, subPath);
        } else {
            // Sorting later puts the files in time order.
            bool stop = false;
            sum = AddSubFolder(kind, sub, subPath, names, error, &stop);
            if (stop) {
                closedir(sub);
                closedir(top);
                return 0;
            }
        }
        closedir(sub);
        // A sub-folder that added nothing ends the walk when *error holds a negative value,
        // whether set in this sub-folder or an earlier one; otherwise the walk moves on.
        if (sum != 0)
            total += sum;
        else if (*error < 0) {
            closedir(top);
            return 0;
        }
    }
    closedir(top);
    return total;
}

void ChkFileTime(int kind)
{
    if (!pDvrFileman || kind < 0 || kind >= FILEMAN_KIND_COUNT)
        return;
    FileManKind* k = &pDvrFileman->kinds[kind];
    // The tail sub-list's tail file is taken as the latest recording, given the lists are kept in
    // time order.
    GList* subLink = g_queue_peek_tail_link(&k->master);
    if (!subLink) {
        ZV_TRACE(ZV_TRACE_DETAIL, "has no sublist (%p)\n", static_cast<void*>(&k->master));
        return;
    }
    auto* sub = static_cast<FileManSubList*>(subLink->data);
    GList* nodeLink = g_queue_peek_tail_link(&sub->files);
    if (!nodeLink) {
        ZV_TRACE(ZV_TRACE_DETAIL, "has no Node of sublist (%p)\n", static_cast<void*>(sub));
        return;
    }
    const char* path = static_cast<FileManNode*>(nodeLink->data)->path;
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        ZV_TRACE(ZV_TRACE_ERROR, "wrong path (%s)\n", path);
        return;
    }
    std::tm stamp {};
    // The base name's leading "YYYYMMDD_HHMMSS" fills six tm fields; anything other than 6 parsed
    // fields means the name carries no stamp.
    int fields = std::sscanf(slash + 1, "%4d%02d%02d_%02d%02d%02d", &stamp.tm_year, &stamp.tm_mon, &stamp.tm_mday,
        &stamp.tm_hour, &stamp.tm_min, &stamp.tm_sec);
    if (fields != 6) {
        ZV_TRACE(ZV_TRACE_ERROR, "wrong file time (%d)\n", fields);
        return;
    }
    // tm counts years from 1900 and months from 0, so a parsed year and month of 2030 and 7 become
    // 130 and 6.
    stamp.tm_year -= 1900;
    stamp.tm_mon -= 1;
    // With tm_isdst fixed at 0, mktime reads the stamp as local standard time.
    stamp.tm_isdst = 0;
    time_t fileTime = mktime(&stamp);
    if (fileTime == static_cast<time_t>(-1))
        return;
    if (board_time() < fileTime) {
        // The clock was reset (a flat backup battery): the newest recording
        // tells the least the time can be.
        time_t wanted = fileTime + 5;
        // DVRGetRtcTime is called only when the set succeeded.
        if (DVRSetRtcTime(&wanted))
            DVRGetRtcTime(nullptr, 1);
    }
}
