// The recorder's system actions, carried out by the board layer.
#include "app_system.h"

#include "board.h"
#include "zv_trace.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

void DvrSystemSync()
{
    ZV_TRACE(ZV_TRACE_INFO, "sync");
    board_sync();
}

void DvrSystemUnmountCard()
{
    // MNT_DETACH makes this a lazy unmount: the card is cut from the tree at once, and the file
    // system is let go once nothing uses it any longer.
    int result = board_umount2("/mnt/mmc", MNT_DETACH);
    // A nonzero result is followed by a space and the errno text. A result of 0 ends the line
    // after the number.
    ZV_TRACE(ZV_TRACE_INFO, "umount2 /mnt/mmc MNT_DETACH -> %d%s%s", result, result ? " " : "",
        result ? std::strerror(errno) : "");
}

void DvrSystemReboot()
{
    ZV_TRACE(ZV_TRACE_INFO, "reboot");
    board_reboot();
}

void DvrSystemHalt()
{
    ZV_TRACE(ZV_TRACE_INFO, "halt");
    board_halt();
}
