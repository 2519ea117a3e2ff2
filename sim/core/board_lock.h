// Taking a board root for one simulator: where the root really is, which
// folders of the host can never be one, the lock that keeps a second
// simulator off a running board, and what a simulator that died without
// stopping left behind.
//
// Thread contract: main calls these before any service starts, except
// SimRecordProgramGroup (the power service, under its own mutex).
#pragma once

#include <sys/types.h>

#include <string>

// Resolves `given` (relative to the current folder, links followed) into
// `root`; false with `error` when the place is "/" or a folder of the
// host's system, or exists and is not a folder. Touches nothing.
bool SimResolveRoot(const std::string& given, std::string* root, std::string* error);

// Creates the root and its ".sim" folder and takes the board's lock for the
// life of this process; false with `error` when another simulator holds it
// (nothing else is changed then) or ".sim" is not a plain folder.
bool SimLockBoard(const std::string& root, std::string* error);

// After SimLockBoard: ends the programs and removes the memory objects and
// control socket that a simulator which ended abnormally left on this
// board. Returns how many programs it ended (-1 when the last simulator
// stopped cleanly and nothing was looked at).
int SimCleanAfterDeadSimulator();
// A clean stop: the next start has nothing to clean.
void SimMarkCleanStop();
// After SimCleanAfterDeadSimulator, before any thread starts: forks the
// board's guardian, a small process that waits for this one to end however
// it ends (SIGKILL included) and then, unless the stop was clean, ends
// every process of the board's program group, children of the board's
// programs too (they outlive a parent-death signal of their own parent).
void SimStartGuardian();

// Remembers the process group of the board's programs, for the cleaning.
void SimRecordProgramGroup(pid_t group);
