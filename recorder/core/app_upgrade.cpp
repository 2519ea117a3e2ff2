// Upgrade from the card, the card helper programs and write-back tuning.
#include "app_upgrade.h"

#include "board.h"
#include "board_root.h"
#include "dvr_display.h"
#include "dvr_main.h"
#include "dvr_mcu.h"
#include "dvr_pcm.h"
#include "upgrade_package.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The card folder that is searched for packages. Board paths are mapped to host paths through
// BoardPath.
constexpr const char* kCardDir = "/mnt/mmc";
// A package name must begin with one of these prefixes to be taken.
const char* const kPrefixes[] = {"QMP7100K", "TRAVOLUX_PKGQV"};

// The pid of the running fragmentation checker, or 0. It is volatile because the SIGQUIT handler
// reads it.
volatile pid_t g_fragChild = 0;

// Clears a box of the OSD to black and writes `text` in white on it. Without a display handle
// nothing is drawn.
void ShowBox(const char* text)
{
    if (!hDsp)
        return;
    DvrRect box {40, 20, 310, 40};
    DvrDisplayOSDBlack(hDsp, &box);
    DvrTextRequest request {DVR_COLOR_WHITE, DVR_COLOR_BLACK, text};
    DvrDisplayOSDText(hDsp, &box, &request);
}

int Run(const char* const argv[])
{
    return board_run(argv, true);
}

// The shared failure path: it shows the error, removes whatever was unpacked, and flushes so the
// removal reaches the media.
void ErrorStep()
{
    ShowBox("Upgrade Error!");
    const char* rm[] = {"rm", "-fr", kUpgradeDir, nullptr};
    Run(rm);
    board_sync();
}

// Gives "" for any other value, Ok included. Callers print it only after a failed check.
const char* CheckText(UpgradeCheck check)
{
    switch (check) {
    case UpgradeCheck::NoKey:
        return "no upgrade key on the board";
    case UpgradeCheck::Unreadable:
        return "package unreadable";
    case UpgradeCheck::Unsigned:
        return "package not signed";
    case UpgradeCheck::BadSignature:
        return "package signature does not match";
    default:
        return "";
    }
}

// The SHA-256 of the last package installed, kept in the user-data
// partition (it outlives restarts and upgrades of the system's own files).
constexpr const char* kInstalledRecord = "/mnt/userdata/upgrade.installed";

// Gives "" when the record is missing or empty. Trailing newlines and spaces are trimmed, so
// "abc\n" compares equal to "abc". At most 79 bytes are read.
std::string InstalledPackage()
{
    int fd = board_open(kInstalledRecord, O_RDONLY);
    if (fd < 0)
        return "";
    char text[80] = {};
    ssize_t got = board_read(fd, text, sizeof text - 1);
    board_close(fd);
    std::string digest = got > 0 ? std::string(text, static_cast<size_t>(got)) : "";
    while (!digest.empty() && (digest.back() == '\n' || digest.back() == ' '))
        digest.pop_back();
    return digest;
}

// Written beside the record, flushed, then renamed over it: a power cut
// leaves the old record or the new one.
bool RememberInstalled(const std::string& digest)
{
    // With no digest there is nothing to remember, and the old record is left as it is.
    if (digest.empty())
        return false;
    std::string record = BoardPath(kInstalledRecord);
    std::string fresh = record + ".new";
    // O_NOFOLLOW keeps a symbolic link placed at the ".new" path from being followed.
    int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::string text = digest + "\n";
    // Success needs the whole text written and flushed to the media.
    bool good = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && board_fsync(fd) == 0;
    // close is done even when the write failed, so the descriptor is always released. Its result
    // still counts toward success.
    good = close(fd) == 0 && good;
    if (!good || rename(fresh.c_str(), record.c_str()) != 0) {
        unlink(fresh.c_str());
        return false;
    }
    // Flushing the folder makes the rename itself durable, not only the file's contents.
    int folder = open(BoardPath("/mnt/userdata").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        board_fsync(folder);
        close(folder);
    }
    return true;
}

// The SIGQUIT handler passes the signal on to the fragmentation checker while one runs. It reads
// the pid once, so it sends to a single value.
void ForwardQuit(int)
{
    pid_t child = g_fragChild;
    if (child > 0)
        kill(child, SIGQUIT);
}

// Starts `argv` without waiting: its pid, 0 when the program is not there.
// A failure to start a process at all ends the daemon, as a failed fork.
pid_t Spawn(const char* const argv[])
{
    // With false, board_run does not wait; a positive result is the child's pid.
    int pid = board_run(argv, false);
    if (pid > 0)
        return pid;
    // A missing or non-executable program is reported and gives 0. Any other failure ends the
    // process.
    if (errno == ENOENT || errno == EACCES) {
        std::printf("%s: %s\n", argv[0], std::strerror(errno));
        return 0;
    }
    std::perror("fork");
    std::exit(1);
}

}  // namespace

// Names are compared as strings, not as numbers. For example, "QMP7100K_2.bin" beats
// "QMP7100K_10.bin" because '2' > '1'.
std::string BboxAppFindUpgradePackage(const char* dir)
{
    std::string best;
    std::string host = BoardPath(dir);
    DIR* folder = opendir(host.c_str());
    if (!folder)
        return best;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        // Dot entries and hidden files are skipped.
        if (name.empty() || name[0] == '.')
            continue;
        struct stat info {};
        // lstat does not follow links, so symbolic links and folders are left out.
        if (lstat((host + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (!UpgradeIsPackageName(name))
            continue;
        bool product = false;
        for (const char* prefix : kPrefixes)
            product |= name.rfind(prefix, 0) == 0;
        if (product && name > best)
            best = name;
    }
    closedir(folder);
    return best;
}

int BboxAppUpgrade()
{
    // No package on the card means no upgrade, and nothing is shown.
    std::string name = BboxAppFindUpgradePackage(kCardDir);
    if (name.empty())
        return 0;
    const std::string package = std::string(kCardDir) + "/" + name;
    std::printf("Upgrade: package %s\n", package.c_str());
    // The package is read and checked once, before anything is shown.
    std::string body, why, digest;
    // `body` holds the bytes that were checked. The same bytes are unpacked later, so nothing is
    // read from the card a second time.
    UpgradeCheck check = UpgradePackageVerify(package, &body, &digest);
    // An empty digest never matches, even when the record is missing or empty and InstalledPackage
    // gives "".
    if (!digest.empty() && digest == InstalledPackage()) {
        // Installed at an earlier start and still on the card (its removal
        // failed): never again, or a card that refuses the removal would
        // have the camera install and restart for ever.
        if (unlink(BoardPath(package).c_str()) == 0) {
            std::printf("Upgrade: %s was installed already; removed from the card\n", package.c_str());
            board_sync();
        } else {
            std::printf("Upgrade: %s was installed already and the card refuses its removal (%s); not installed again\n",
                package.c_str(), std::strerror(errno));
        }
        return 0;
    }
    // The whole screen is blacked out before the status box is drawn.
    if (hDsp) {
        DvrRect screen {0, 0, g_DevWidth, g_DevHeight};
        DvrDisplayOSDBlack(hDsp, &screen);
        ShowBox("Upgrade Start");
    }
    DVRPCMPlayer_Play(pcmplayer, 18, 1, 1);
    McuWdtReset(180);

    // Unpacking replaces the package script: the signature is checked on
    // the bytes read once, and only then is anything written.
    const char* rm[] = {"rm", "-fr", kUpgradeDir, nullptr};
    // The old unpack folder is removed before the check result is looked at, so it is gone on the
    // failure paths too.
    Run(rm);
    if (check != UpgradeCheck::Ok) {
        std::printf("Upgrade: %s!\n", CheckText(check));
        std::printf("Upgrade: Uncompress error!\n");
        ErrorStep();
        return 0;
    }
    if (!UpgradeArchiveUnpack(body, kUpgradeDir, &why)) {
        std::printf("Upgrade: %s\n", why.c_str());
        std::printf("Upgrade: Uncompress error!\n");
        ErrorStep();
        return 0;
    }
    // The installer comes from the unpacked package; its nonzero result counts as failure.
    const char* install[] = {"/upgrade/hvupgrade", nullptr};
    if (Run(install) != 0) {
        std::printf("Upgrade: Upgrade error!\n");
        ErrorStep();
        return 0;
    }
    // The digest is noted before the package is removed. If the removal then fails, the next start
    // finds the match at the check above.
    if (!RememberInstalled(digest))
        std::printf("Upgrade: cannot note the installed package in %s\n", kInstalledRecord);
    if (unlink(BoardPath(package).c_str()) != 0)
        std::printf("Upgrade: cannot remove %s\n", package.c_str());
    board_sync();
    ShowBox("Upgrade Complete");
    DVRPCMPlayer_Play(pcmplayer, 19, 1, 1);
    return 1;
}

// The key is passed as at least four lowercase hex digits: 0x1a2b gives "1a2b" and 10 gives
// "000a".
pid_t start_sdmonitor_process(int, int key)
{
    char keyText[16];
    std::snprintf(keyText, sizeof keyText, "%04x", key);
    const char* argv[] = {"/usr/bin/dev_control", "-key", keyText, nullptr};
    return Spawn(argv);
}

int start_chk_fragment_process(int, int key)
{
    const char* device = nullptr;
    // Both candidates are checked. If both are listed, the second one is used.
    for (const char* candidate : {"/dev/mmcblk0p1", "/dev/mmcblk1p1"})
        if (is_ready(candidate) == 1)
            device = candidate;  // the later match wins
    if (!device) {
        std::printf("SD card is not ready\n");
        return 0;
    }
    char keyText[16];
    std::snprintf(keyText, sizeof keyText, "%04x", key);
    const char* argv[] = {"/usr/bin/chk_fs_frag", device, keyText, nullptr};
    pid_t pid = Spawn(argv);
    if (pid <= 0)
        return 0;
    // The pid is stored before the handler is installed, so a SIGQUIT arriving at once already
    // finds the child.
    g_fragChild = pid;
    std::signal(SIGQUIT, ForwardQuit);
    // waitpid is retried when a signal, such as a forwarded SIGQUIT, interrupts it.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Cleared after the child is reaped, so a later SIGQUIT is not sent to that pid.
    g_fragChild = 0;
    return 1;
}

int is_ready(const char* device)
{
    if (!device || !*device)
        return 0;
    FILE* table = std::fopen(BoardPath("/etc/mtab").c_str(), "r");
    if (!table)
        return -1;
    // The last character is left out of the comparison. For "/dev/mmcblk0p1" the first 13
    // characters, "/dev/mmcblk0p", are compared.
    size_t compare = std::strlen(device) - 1;
    char line[512];
    int found = 0;
    while (std::fgets(line, sizeof line, table)) {
        // Only the start of each line is matched, which is where mtab names the device.
        if (std::strncmp(line, device, compare) == 0) {
            std::printf("Found MMC Device ");
            found = 1;
            break;
        }
    }
    std::fclose(table);
    return found;
}

void tune_dirtyratio_for_alltime()
{
    const struct {
        const char* path;
        const char* value;
    } settings[] = {
        {"/proc/sys/vm/dirty_background_ratio", "3"},
        {"/proc/sys/vm/dirty_ratio", "3"},
        {"/proc/sys/vm/dirty_writeback_centisecs", "3000"},
        {"/proc/sys/vm/dirty_expire_centisecs", "500"},
    };
    // Each of the four settings is written on its own. A knob that cannot be opened is skipped,
    // and a failed write is printed without stopping the loop.
    for (const auto& s : settings) {
        int fd = board_open(s.path, O_WRONLY);
        if (fd < 0)
            continue;  // not every kernel has every knob
        if (board_write(fd, s.value, std::strlen(s.value)) < 0)
            std::printf("%s: %s\n", s.path, std::strerror(errno));
        board_close(fd);
    }
}
