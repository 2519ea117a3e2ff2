// The event/motion messenger: the event and parking files recorded during
// the current parking period, and their counts in the shared status record
// (parkEventCount, parkMotionCount) for the UI's parking report.
//
// Thread contract: every call holds the messenger's mutex (callers: the
// engine's naming callbacks, the recycling task, the main thread).
#pragma once

int EnmInit();
void EnmClear();
void EnmExit();
// Paths of event and parking files named or recycled in parking mode.
void EnmAddEvt(const char* path);
void EnmAddMot(const char* path);
void EnmDelEvt(const char* path);
void EnmDelMot(const char* path);
