// dev_control: the SD card monitor. Watches the card slot through the
// board layer and reports on the channel given with "-key": 0x7001 when
// the card is removed, 0x7002 when one is inserted. Except on the
// recorder's own channel (a000, whose owner mounts the card itself), it
// mounts an inserted card before reporting it, as the board's start-up
// scripts expect. A card in the slot at its start that the board has not
// mounted counts as inserted.
//
//   dev_control -key a003
#include "board.h"
#include "board_root.h"
#include "key_arg.h"
#include "zvbb_msg.h"
#include "zvbbipc.h"

#include <signal.h>
#include <mntent.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

bool CardPresent()
{
    struct stat info {};
    return board_stat("/dev/mmcblk0p1", &info) == 0 || board_stat("/dev/mmcblk0", &info) == 0;
}

// Whether the board's mount table lists the card's mount point.
bool CardMounted()
{
    FILE* table = setmntent(BoardPath("/etc/mtab").c_str(), "r");
    if (!table)
        return false;
    bool found = false;
    mntent entry {};
    char buffer[1024];
    while (!found && getmntent_r(table, &entry, buffer, sizeof buffer))
        found = std::strcmp(entry.mnt_dir, "/mnt/mmc") == 0;
    endmntent(table);
    return found;
}

bool MountCard()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const char* device : {"/dev/mmcblk0p1", "/dev/mmcblk0"}) {
            if (board_mount(device, "/mnt/mmc", "vfat", MS_DIRSYNC, "codepage=949,iocharset=cp949") == 0)
                return true;
            if (errno == EBUSY)
                break;
        }
        // A card pulled without unmounting leaves its mount behind.
        if (errno != EBUSY || board_umount2("/mnt/mmc", MNT_DETACH) != 0)
            return false;
    }
    return false;
}

void Report(ZVBBIpcHandle channel, int id)
{
    ZVBBIpcMsg message {};
    message.id = id;
    message.length = 0;
    if (!ZVBBIpcSend(channel, &message, 0))
        std::fprintf(stderr, "dev_control: cannot send %04x\n", id);
}

}  // namespace

int main(int argc, char** argv)
{
    int key = 0;
    if (argc != 3 || std::strcmp(argv[1], "-key") != 0 || !ParseChannelKey(argv[2], &key)) {
        std::fprintf(stderr, "usage: dev_control -key KEY   (KEY: four lower-case hex digits, e.g. a003)\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    for (int signal : {SIGQUIT, SIGTERM, SIGINT})
        sigaction(signal, &action, nullptr);
    ZVBBIpcHandle channel = ZVBBIpcCreate(key);
    if (!channel) {
        std::fprintf(stderr, "dev_control: cannot open channel %04x\n", key);
        return 1;
    }
    const bool mountsCard = key != ZVBB_KEY_DVR;
    // A card counts as already there only when the board mounted it before
    // this start. One that came while the board and its programs started
    // (after the board's own mount, before this first look) is reported
    // like any other, so that whoever mounts cards does so: a card in the
    // slot is never left unmounted for want of a change.
    bool present = CardPresent() && CardMounted();
    while (!g_stop) {
        usleep(200 * 1000);
        bool now = CardPresent();
        if (now == present)
            continue;
        present = now;
        if (!present) {
            Report(channel, ZVBB_SD_REMOVED);
            continue;
        }
        if (mountsCard && !MountCard()) {
            std::fprintf(stderr, "dev_control: cannot mount the card: %s\n", std::strerror(errno));
            continue;
        }
        Report(channel, ZVBB_SD_INSERTED);
    }
    ZVBBIpcDestroy(channel);
    return 0;
}
