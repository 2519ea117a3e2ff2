// Shared between the IPC task's files: posting to the main loop's queue and
// the format reminder's sounds.
// Thread contract: the IPC task (and tests driving its pieces).
#pragma once

#include <cstdint>

int IpcPost(int id);
int IpcPostInt(int id, std::int32_t value);
int IpcPostData(int id, const void* data, int size);
void IpcDisarmReminders();
