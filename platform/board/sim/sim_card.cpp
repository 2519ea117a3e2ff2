// The simulated SD card: a folder under the board root, its device nodes,
// the mount point "/mnt/mmc", the mount table, and the card's own view of
// its capacity (FAT, 32 KiB clusters).
#include "sim_card.h"
#include "sim_state.h"
#include "sim_state_block.h"

#include "board_root.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const kCardFolder = "card";
const char* const kNoCardFolder = "nocard";
const char* const kGoneFolder = "card-gone";  // never exists: a pulled card

bool IsCardDevice(const char* device)
{
    return device && (std::strcmp(device, kSimCardDevice) == 0 || std::strcmp(device, kSimCardDisk) == 0);
}

std::string Trimmed(const char* path)
{
    std::string text = path ? path : "";
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

unsigned long long Clusters(unsigned long long bytes)
{
    return (bytes + kSimCardCluster - 1) / kSimCardCluster;
}

}  // namespace

std::string SimCardFolder()
{
    return BoardPath(std::string("/.sim/") + kCardFolder);
}

bool SimIsCardPath(const std::string& boardPath)
{
    return boardPath == kSimCardMountPoint || boardPath.rfind(std::string(kSimCardMountPoint) + "/", 0) == 0;
}

void SimWriteMtabLocked()
{
    SimStateBlock& b = SimBlock();
    std::string text = "rootfs / rootfs rw 0 0\nproc /proc proc rw,relatime 0 0\n";
    if (b.cardMounted)
        text += std::string(b.mountSource) + " " + kSimCardMountPoint + " vfat " + b.mountOptions + " 0 0\n";
    // Every place is checked link by link: a board folder that leads out of
    // the root is not written at all.
    std::string path = BoardPathNoFollow("/etc/mtab");
    std::error_code ignored;
    fs::create_directories(BoardPath("/etc"), ignored);
    std::string temporary = BoardPathNoFollow("/etc/mtab.new");
    fs::remove(temporary, ignored);
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
    }
    std::rename(temporary.c_str(), path.c_str());
}

std::string SimMtabText()
{
    SimLock hold;
    SimWriteMtabLocked();
    std::ifstream in(BoardPath("/etc/mtab"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SimUpdateMountPointLocked()
{
    SimStateBlock& b = SimBlock();
    std::string noCard = BoardPath(std::string("/.sim/") + kNoCardFolder);
    std::error_code ignored;
    fs::create_directories(SimCardFolder(), ignored);
    fs::create_directories(noCard, ignored);
    fs::create_directories(BoardPath("/mnt"), ignored);
    std::string point = BoardPathNoFollow(kSimCardMountPoint);
    // A real folder at the mount point (a fresh board root) becomes what
    // the root file system shows there while no card is mounted.
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(point, error))) {
        if (fs::is_empty(point, error))
            fs::remove(point, error);
        else {
            fs::remove_all(noCard, ignored);
            fs::rename(point, noCard, ignored);
        }
    }
    const char* target = b.cardMounted == 1 ? kCardFolder : b.cardMounted == 2 ? kGoneFolder : kNoCardFolder;
    std::string link = BoardPathNoFollow("/mnt/.mmc.new");
    fs::remove(link, ignored);
    fs::create_directory_symlink(std::string("../.sim/") + target, link, ignored);
    std::rename(link.c_str(), point.c_str());
}

void SimCardRefreshFilesLocked()
{
    SimStateBlock& b = SimBlock();
    std::error_code ignored;
    fs::create_directories(BoardPath("/dev"), ignored);
    for (const char* node : {kSimCardDisk, kSimCardDevice}) {
        // The node itself, never a link's target.
        std::string path = BoardPathNoFollow(node);
        if (b.cardPresent) {
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0)
                close(fd);
        } else {
            fs::remove(path, ignored);
        }
    }
    SimUpdateMountPointLocked();
    SimWriteMtabLocked();
}

SimCardInfo SimCardState()
{
    SimStateBlock& b = SimBlock();
    SimCardInfo info;
    info.present = b.cardPresent != 0;
    info.mounted = b.cardMounted != 0;
    info.capacity = b.cardCapacity;
    info.fill = b.cardFill;
    return info;
}

void SimCardInsert()
{
    SimLock hold;
    SimBlock().cardPresent = 1;
    SimCardRefreshFilesLocked();
}

void SimCardRemove()
{
    SimLock hold;
    SimStateBlock& b = SimBlock();
    b.cardPresent = 0;
    if (b.cardMounted == 1)
        b.cardMounted = 2;
    SimCardRefreshFilesLocked();
}

void SimCardSetCapacity(unsigned long long bytes)
{
    SimBlock().cardCapacity = bytes;
}

void SimCardFill(unsigned long long bytes)
{
    SimBlock().cardFill = bytes;
}

unsigned long long SimCardUsedBytes()
{
    unsigned long long clusters = Clusters(SimBlock().cardFill);
    std::error_code error;
    fs::recursive_directory_iterator it(SimCardFolder(), fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code statError;
        fs::file_status status = it->symlink_status(statError);
        if (statError)
            continue;
        if (fs::is_directory(status))
            clusters += 1;
        else if (fs::is_regular_file(status))
            clusters += Clusters(it->file_size(statError));
    }
    return clusters * kSimCardCluster;
}

int SimCardStatfs(struct statfs* info)
{
    SimStateBlock& b = SimBlock();
    if (b.cardMounted == 2 || !b.cardPresent) {
        errno = EIO;
        return -1;
    }
    unsigned long long blocks = b.cardCapacity / kSimCardCluster;
    unsigned long long used = SimCardUsedBytes() / kSimCardCluster;
    std::memset(info, 0, sizeof *info);
    info->f_type = kSimFatMagic;
    info->f_bsize = kSimCardCluster;
    info->f_frsize = kSimCardCluster;
    info->f_blocks = blocks;
    info->f_bfree = used >= blocks ? 0 : blocks - used;
    info->f_bavail = info->f_bfree;
    info->f_namelen = 1530;
    return 0;
}

int SimCardMount(const char* source, const char* target, const char* fstype, unsigned long flags, const char* options)
{
    if (Trimmed(target) != kSimCardMountPoint) {
        errno = EINVAL;
        return -1;
    }
    if (!IsCardDevice(source)) {
        errno = ENOENT;
        return -1;
    }
    if (!fstype || std::strcmp(fstype, "vfat") != 0) {
        errno = EINVAL;
        return -1;
    }
    SimLock hold;
    SimStateBlock& b = SimBlock();
    if (!b.cardPresent) {
        errno = ENOENT;
        return -1;
    }
    if (b.cardMounted) {
        errno = EBUSY;
        return -1;
    }
    std::snprintf(b.mountSource, sizeof b.mountSource, "%s", source);
    std::string text = (flags & MS_RDONLY) ? "ro" : "rw";
    if (flags & MS_DIRSYNC)
        text += ",dirsync";
    if (options && *options)
        text += std::string(",") + options;
    std::snprintf(b.mountOptions, sizeof b.mountOptions, "%s", text.c_str());
    b.cardMounted = 1;
    SimUpdateMountPointLocked();
    SimWriteMtabLocked();
    return 0;
}

int SimCardUmount(const char* target, int flags)
{
    (void)flags;  // lazy or not: no process of the board can keep it busy here
    if (Trimmed(target) != kSimCardMountPoint) {
        errno = EINVAL;
        return -1;
    }
    SimLock hold;
    SimStateBlock& b = SimBlock();
    if (!b.cardMounted) {
        errno = EINVAL;
        return -1;
    }
    b.cardMounted = 0;
    SimUpdateMountPointLocked();
    SimWriteMtabLocked();
    return 0;
}

int SimCardFormat(const char* device)
{
    if (!IsCardDevice(device)) {
        errno = ENOENT;
        return -1;
    }
    SimLock hold;
    SimStateBlock& b = SimBlock();
    if (!b.cardPresent) {
        errno = ENOENT;
        return -1;
    }
    if (b.cardMounted == 1) {
        errno = EBUSY;
        return -1;
    }
    // All or nothing, as a power cut sees it: the card's folder is renamed
    // away in one step and an empty one takes its place (a cut before that
    // leaves the old card, after it an empty one; the mount makes the
    // folder should the cut fall between the two). The old files are
    // removed last, out of the board's sight.
    std::string card = SimCardFolder(), old = card + "-formatted";
    std::error_code error;
    fs::remove_all(old, error);  // left by a format that a cut ended
    fs::rename(card, old, error);
    if (error) {
        for (const auto& entry : fs::directory_iterator(card, error))
            fs::remove_all(entry.path(), error);
    }
    fs::create_directories(card, error);
    fs::remove_all(old, error);
    b.cardFill = 0;
    return 0;
}
