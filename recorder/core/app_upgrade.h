// Software upgrade from the card, the SD monitor and fragmentation check
// programs, and the kernel's write-back tuning.
//
// STAND-INS until the upgrade and card-helper module lands: each call notes
// itself (standin.h) and succeeds; no program is started.
// Thread contract: main thread.
#pragma once

#include <sys/types.h>

// 1 when an upgrade was installed (the recorder then shuts down), else 0.
int BboxAppUpgrade();
// Starts "/usr/bin/dev_control" reporting to `key`; returns its pid, or 0
// when no program was started.
pid_t start_sdmonitor_process(int unused, int key);
// Runs "/usr/bin/chk_fs_frag" and waits for it.
int start_chk_fragment_process(int unused, int key);
int is_ready(const char* device);
void tune_dirtyratio_for_alltime();
