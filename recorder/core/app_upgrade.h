// Software upgrade from the card, the SD monitor and fragmentation check
// programs, and the kernel's write-back tuning.
//
// The upgrade takes the greatest package name on the card, checks its
// signature, unpacks it itself into "/upgrade" (upgrade_package.h) and runs
// "/upgrade/hvupgrade"; nothing of the package passes through a shell.
// The SHA-256 of an installed package is kept in
// "/mnt/userdata/upgrade.installed": the same package is never installed
// twice, so a card that refuses to let the package be removed cannot make
// the camera install and restart for ever.
//
// Thread contract: main thread.
#pragma once

#include <string>
#include <sys/types.h>

// 1 when an upgrade was installed (the recorder then shuts down), else 0.
int BboxAppUpgrade();
// The package BboxAppUpgrade would take from board folder `dir`: the
// greatest name that starts with a product prefix and ends in ".bin" (any
// case), regular files only; "" when there is none.
std::string BboxAppFindUpgradePackage(const char* dir);
// Starts "/usr/bin/dev_control" reporting to `key`; returns its pid, or 0
// when no program was started.
pid_t start_sdmonitor_process(int unused, int key);
// Runs "/usr/bin/chk_fs_frag" on the card's partition and waits for it;
// 1 when it ran, 0 when the card's partition was not found or the program
// could not be started.
int start_chk_fragment_process(int unused, int key);
// 1 when "/etc/mtab" lists `device` (its last character is not compared),
// 0 when not, -1 when the table cannot be read.
int is_ready(const char* device);
void tune_dirtyratio_for_alltime();
