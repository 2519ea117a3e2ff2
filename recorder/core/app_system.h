// System actions of the recorder's shutdown: flush, unmount the card,
// reboot or halt the board.
//
// STAND-INS until the board layer's system actions (board.h: board_sync,
// board_umount2, board_reboot, board_halt) can be linked: each call notes
// itself (standin.h) and does nothing, so a PC is never rebooted.
// Thread contract: main thread.
#pragma once

void DvrSystemSync();
void DvrSystemUnmountCard();  // "/mnt/mmc", detached
void DvrSystemReboot();       // runs "reboot"
void DvrSystemHalt();         // runs "halt"
