// STAND-INS of the board's system actions (see app_system.h).
#include "app_system.h"

#include "standin.h"

void DvrSystemSync()
{
    standin::Call("sync", 0);
}

void DvrSystemUnmountCard()
{
    standin::Call("umount2", 0, "/mnt/mmc MNT_DETACH");
}

void DvrSystemReboot()
{
    standin::Call("reboot", 0);
}

void DvrSystemHalt()
{
    standin::Call("halt", 0);
}
