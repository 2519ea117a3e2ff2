// The work behind the maintenance screens (see maintenance.h).
#include "maintenance.h"

#include "log.h"
#include "util.h"

#include "board.h"
#include "board_root.h"
#include "hvbbsetup.h"
#include "upgrade_package.h"

#include <mntent.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCardDir = "/mnt/mmc";
constexpr const char* kFileLogDir = "/mnt/userdata/filelog";
constexpr const char* kModelTag = "NORVAX52";

// Copies the list and appends the null terminator the argument vector needs; with true the call's
// result is returned, which MaintUpgrade compares with 0.
int Run(std::initializer_list<const char*> args)
{
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    return board_run(argv.data(), true);
}

// A name of the card's top folder, as the upgrade search would accept it:
// no folder part, nothing hidden.
bool PlainName(const char* name)
{
    // "NORVAX52_1.bin" passes; "", ".old.bin" and "a/b.bin" do not.
    return name && *name && name[0] != '.' && !std::strchr(name, '/');
}

// Restarts the log that MaintFormatCard paused, so the failure line is recorded, and marks the
// card as not mounted whichever step failed.
int FormatFailed()
{
    LogStart();
    LogPut("MMC/SD card format fail!");
    if (g_pBbAppInst)
        g_pBbAppInst->sdMounted = 0;
    return MAINT_FAILED;
}

// Removes whatever a partial unpack left in the upgrade folder and flushes, so a refused or failed
// package leaves nothing behind.
int UpgradeFailed()
{
    Run({"rm", "-fr", kUpgradeDir});
    board_sync();
    return MAINT_FAILED;
}

// Ok and any other value give "".
const char* CheckText(UpgradeCheck check)
{
    switch (check) {
    case UpgradeCheck::NoKey: return "no upgrade key on the board";
    case UpgradeCheck::Unreadable: return "package unreadable";
    case UpgradeCheck::Unsigned: return "package not signed";
    case UpgradeCheck::BadSignature: return "package signature does not match";
    default: return "";
    }
}

// Copies the board folder `fromBoard` into `toBoard` (created): folders
// and regular files; links and devices are no part of a log and skipped.
bool CopyTree(const std::string& fromBoard, const std::string& toBoard)
{
    // Every filesystem call here takes an error_code, so failures come back as false instead of
    // exceptions.
    std::error_code error;
    fs::create_directories(BoardPath(toBoard), error);
    if (error)
        return false;
    bool ok = true;
    // If the folder cannot be opened the loop runs zero times and `error` stays set, so the result
    // is false.
    for (const fs::directory_entry& entry : fs::directory_iterator(BoardPath(fromBoard), error)) {
        std::error_code statError;
        // symlink_status does not follow links: a link, even one to a folder, is neither directory
        // nor regular file and falls through all branches.
        fs::file_status status = entry.symlink_status(statError);
        std::string name = entry.path().filename().string();
        std::string from = fromBoard + "/" + name, to = toBoard + "/" + name;
        if (statError)
            ok = false;
        else if (fs::is_directory(status))
            ok = CopyTree(from, to) && ok;
        else if (fs::is_regular_file(status))
            ok = UtilCopyFile(from.c_str(), to.c_str()) == 1 && ok;
    }
    return ok && !error;
}

}  // namespace

std::string MaintFindMountDevice(const char* mountPoint)
{
    if (!mountPoint)
        return "";
    // setmntent opens the board's mount table through BoardPath.
    FILE* table = setmntent(BoardPath("/etc/mtab").c_str(), "r");
    if (!table)
        return "";
    std::string device;
    mntent entry;
    char buffer[1024];
    // The loop stops at the first entry for the folder; each line must fit the 1024-byte buffer.
    while (device.empty() && getmntent_r(table, &entry, buffer, sizeof buffer))
        if (std::strcmp(entry.mnt_dir, mountPoint) == 0)
            device = entry.mnt_fsname;
    endmntent(table);
    // What goes to the format program is a device, never an option or a file.
    if (device.rfind("/dev/", 0) != 0 || device.find("..") != std::string::npos)
        return "";
    return device;
}

int MaintFormatCard()
{
    // Paused before the card goes away; both FormatFailed and the success path restart it.
    LogStop();
    std::string device = MaintFindMountDevice(kCardDir);
    if (device.empty()) {
        std::fprintf(stderr, "%s: No device mounted on %s\n", "ThreadProc", kCardDir);
        return FormatFailed();
    }
    // MNT_DETACH detaches the card even while files on it are still open.
    if (board_umount2(kCardDir, MNT_DETACH) != 0) {
        std::fprintf(stderr, "%s: Unmount error: %s\n", "ThreadProc", std::strerror(errno));
        return FormatFailed();
    }
    if (board_format(device.c_str()) != 0) {
        std::fprintf(stderr, "%s: Format error\n", "ThreadProc");
        return FormatFailed();
    }
    Run({"rm", "-fr", kFileLogDir});
    // The card comes back at the same folder, so the upgrade search and the log copy find it as
    // before.
    if (board_mount(device.c_str(), kCardDir, "vfat", MS_DIRSYNC, nullptr) != 0) {
        std::fprintf(stderr, "%s: Mount error: %s\n", "ThreadProc", std::strerror(errno));
        return FormatFailed();
    }
    LogStart();
    LogPut("MMC/SD card formatted!");
    // Skipped when the settings record does not exist.
    if (g_pBbSetupInst) {
        g_pBbSetupInst->lastDay = 0;
        g_pBbSetupInst->afterLastDay = 0;
        g_pBbSetupInst->dayCount = 0;
        SetupSave();
    }
    return MAINT_OK;
}

std::string MaintFindUpgradePackage(const char* dir)
{
    std::string best;
    std::error_code error;
    // An unreadable folder makes the loop run zero times, giving "".
    for (const fs::directory_entry& entry : fs::directory_iterator(BoardPath(dir), error)) {
        std::string name = entry.path().filename().string();
        std::error_code statError;
        // Links and entries whose status cannot be read are skipped.
        if (!PlainName(name.c_str()) || !fs::is_regular_file(entry.symlink_status(statError)) || statError)
            continue;
        // Byte order, not version order: "NORVAX52_v2.bin" beats "NORVAX52_v10.bin" because '2' is
        // greater than '1'.
        if (name.rfind(kModelTag, 0) == 0 && UpgradeIsPackageName(name) && name > best)
            best = name;
    }
    return best;
}

int MaintUpgrade(const char* name)
{
    // The name comes from the caller; refusing folder parts keeps the package inside the card
    // folder.
    if (!PlainName(name)) {
        std::fprintf(stderr, "%s: Not an upgrade file name\n", "ThreadProc");
        return MAINT_FAILED;
    }
    const std::string package = std::string(kCardDir) + "/" + name;
    struct stat info {};
    // A missing package fails here, before the upgrade folder is touched.
    if (board_stat(package.c_str(), &info) != 0)
        return MAINT_FAILED;
    // The package is read once and checked on those bytes; only then is
    // anything written or run.
    std::string body, why;
    // `body` receives the bytes that were checked, and exactly those are unpacked, so a later
    // change to the file on the card has no effect.
    UpgradeCheck check = UpgradePackageVerify(package, &body);
    if (check != UpgradeCheck::Ok) {
        std::fprintf(stderr, "%s: %s: %s\n", "ThreadProc", package.c_str(), CheckText(check));
        return UpgradeFailed();
    }
    // Clears leftovers of an earlier run, so nothing old mixes with this package.
    Run({"rm", "-fr", kUpgradeDir});
    if (!UpgradeArchiveUnpack(body, kUpgradeDir, &why)) {
        std::fprintf(stderr, "%s: %s: %s\n", "ThreadProc", package.c_str(), why.c_str());
        return UpgradeFailed();
    }
    // Any nonzero result of the installer counts as failure.
    if (Run({"/upgrade/hvupgrade"}) != 0) {
        std::fprintf(stderr, "%s: Upgrade error\n", "ThreadProc");
        return UpgradeFailed();
    }
    // Installed: the unpacked package would only take room on the board.
    Run({"rm", "-fr", kUpgradeDir});
    board_sync();
    return MAINT_OK;
}

int MaintCopyFileLog()
{
    std::error_code error;
    // symlink_status: a link named like the log folder does not count as one.
    if (!fs::is_directory(fs::symlink_status(BoardPath(kFileLogDir), error))) {
        std::fprintf(stderr, "%s: No log at %s\n", "OnFileLogCopy", kFileLogDir);
        return 0;
    }
    // The tree lands in "filelog" on the card; files already there are overwritten by the copies.
    bool ok = CopyTree(kFileLogDir, std::string(kCardDir) + "/filelog");
    board_sync();
    return ok ? 1 : 0;
}

int SystemReboot() { return board_reboot(); }

int SystemHalt() { return board_halt(); }

// std::exit runs static destructors and atexit handlers, unlike the _exit of
// BoardServiceDevices::ExitProcess.
void SystemExit(int status) { std::exit(status); }
