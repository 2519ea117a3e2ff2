// Shared between the IPC task's files: posting to the main loop's queue and
// the format reminder's sounds.
// Thread contract: the IPC task (and tests driving its pieces).
#pragma once

#include <cstdint>

int IpcPost(int id);
int IpcPostInt(int id, std::int32_t value);
int IpcPostData(int id, const void* data, int size);
void IpcDisarmReminders();

// The IPC task reads fields the main thread writes without a lock: the
// message-ready flag, the recording mode and status, the settings. They
// are plain words by design (a stale value costs one pass), so the
// thread checker is told to ignore the task's reads while it looks at
// them; in other builds this does nothing.
class IpcSharedReads {
public:
    IpcSharedReads();
    ~IpcSharedReads();
    IpcSharedReads(const IpcSharedReads&) = delete;
    IpcSharedReads& operator=(const IpcSharedReads&) = delete;
};
