// System actions of the recorder's shutdown: flush, unmount the card,
// reboot or halt the board, through the board layer (on a PC the simulated
// board restarts or switches off; the host is never touched).
// Each action writes one trace line naming it, so a run shows its shutdown.
// Thread contract: main thread (reboot also from the signal helper thread).
#pragma once

void DvrSystemSync();
void DvrSystemUnmountCard();  // "/mnt/mmc", detached
void DvrSystemReboot();       // the board restarts
void DvrSystemHalt();         // the board switches off
