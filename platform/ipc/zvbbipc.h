// Numbered message channels and shared-memory blocks between the board's
// processes. Each channel carries 264-byte ZVBBIpcMsg records; any number of
// processes may send to a key, one process reads it.
//
// Thread contract: every function may be called from any thread; handles
// are process-wide and guarded by one lock. Sends and receives on different
// handles do not wait for each other.
#pragma once

#include "zvbb_msg.h"

#include <cstddef>

typedef long ZVBBIpcHandle;  // 0 means none / failure
typedef long ZVBBShmHandle;

// Messages a channel holds before a send fails; they stay until read, also
// when they were sent before the reader opened its handle.
enum { ZVBB_IPC_QUEUE_DEPTH = 64 };

// Opens the channel of `key` (creating it when needed) and returns a new
// handle, or 0. Opening the same key again gives another handle.
ZVBBIpcHandle ZVBBIpcCreate(int key);
// Hands one record to the channel: nonzero on success. Fails at once (0),
// without blocking, when the channel is full, the record is null, its
// length is outside 0..256 or the handle is not open. `flags` must be 0.
int ZVBBIpcSend(ZVBBIpcHandle handle, const ZVBBIpcMsg* record, int flags);
// Copies the oldest message into `record`: nonzero when one arrived within
// `timeoutMs` milliseconds, 0 otherwise.
int ZVBBIpcRecv(ZVBBIpcHandle handle, ZVBBIpcMsg* record, int timeoutMs);
// Closes the handle (nonzero on success); the channel itself stays.
int ZVBBIpcDestroy(ZVBBIpcHandle handle);

// Creates or attaches the `size`-byte shared-memory block of `key`; stores
// its address through `address`. Returns the block handle, or 0.
ZVBBShmHandle ZVBBShmCreate(int key, std::size_t size, void** address);
// Detaches the block (nonzero on success); its contents stay for others.
int ZVBBShmDestroy(ZVBBShmHandle handle);

// Removes every channel and block this board has created, with their
// contents. For the simulator at power-off and for tests; the board's
// processes never call it.
void ZVBBIpcRemoveAll();
