// The work behind the maintenance screens: formatting the SD card,
// installing a signed software upgrade from it, copying the event log to
// it, and the board's reboot, halt and program end.
//
// Nothing here passes through a shell: programs run with an argument
// vector through the board layer, the card's device comes from the mount
// table, and an upgrade package is checked against the board's key and
// unpacked by this program before its installer runs.
//
// Thread contract: MaintFormatCard and MaintUpgrade run on the worker
// thread of their popup while the main thread waits in the popup's modal
// loop; they touch no screen and no toolkit object. The format writes the
// settings record (the day counters) and saves it, as the recorder does
// from its own threads. The rest: the main thread.
#pragma once

#include <string>

// The popups' modal results.
enum { MAINT_OK = 1, MAINT_FAILED = 2 };

// The device mounted on `mountPoint` according to the board's mount table
// (the first entry for exactly that folder), "" when there is none or when
// it is not a device under "/dev/".
std::string MaintFindMountDevice(const char* mountPoint);

// Formats the card mounted on "/mnt/mmc": the log paused, the card
// unmounted, an empty FAT32 file system of 64-sector clusters made, the
// event log folder "/mnt/userdata/filelog" removed, the card mounted again
// (vfat, directory-synchronous), the log restarted with a line, and the
// settings' day counters cleared and saved. MAINT_OK or MAINT_FAILED (the
// log says so and `sdMounted` is 0).
int MaintFormatCard();

// The upgrade package on the card folder `dir`: the greatest name (byte
// order) of a regular file that does not begin with ".", begins with the
// model tag "NORVAX52" and ends with ".bin" in any letter case; "" when
// none.
std::string MaintFindUpgradePackage(const char* dir);

// Installs the package `name` of "/mnt/mmc": its signature is checked with
// the board's key on the bytes read once, the archive is unpacked into
// "/upgrade" and "/upgrade/hvupgrade" runs; installed, "/upgrade" is
// removed again. A missing, unsigned, damaged or
// foreign package, a bad archive or a failing installer give MAINT_FAILED
// with "/upgrade" removed and the file systems flushed; nothing of a
// refused package is written or run.
int MaintUpgrade(const char* name);

// Copies the event log folder "/mnt/userdata/filelog" into "/mnt/mmc"
// (regular files and folders; links are skipped). 1, or 0 when anything
// could not be copied.
int MaintCopyFileLog();

// The board's "reboot" and "halt"; the end of the program with `status`
// (its quit handler runs).
int SystemReboot();
int SystemHalt();
void SystemExit(int status);
