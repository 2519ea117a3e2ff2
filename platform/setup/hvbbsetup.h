// libhvbbsetup: the settings store. Both programs of a board map the same
// settings record and shared status record; the settings record is kept
// across power cycles on the board's user-data storage.
#pragma once

#include "bb_setup_records.h"

extern BbSetupRecord* g_pBbSetupInst;  // null before SetupInit
extern BbAppRecord* g_pBbAppInst;

// Attaches both records (creating them for the board when this is the first
// process) and sets the two pointers. Negative on failure, 0 on success.
int SetupInit();
// Fills the settings record from storage. Non-zero when nothing valid was
// stored; the record then holds the defaults.
int SetupLoad();
// Writes the whole settings record to storage: 0 on success, negative on
// failure. A power cut during a save leaves the previous settings intact.
int SetupSave();
// Detaches both records and clears the pointers.
void SetupExit();
// Non-zero when `path` is a mounted file system of the board.
int IsMount(const char* path);

// Removes the board's shared records, for the simulator at power-off and for
// tests; the next SetupInit starts from storage again.
void SetupRemoveShared();
