// Small helpers of bbui's device services.
// Thread contract: any thread.
#pragma once

#include <pthread.h>

#include <cstddef>

// 1 when the rear camera's video decoder ("/proc/tw9900_cif1", its status
// register as hexadecimal text) is locked on a video signal, 0 when it is
// not, -1 when the status cannot be read.
int Tw9900DetectVideo();
// The decoder status value that means video: no video loss, horizontal,
// colour and vertical locks.
bool Tw9900StatusHasVideo(unsigned long status);

// Number of 1 bits.
int GetBitCount(unsigned int value);

// Copies the board file `from` over `to` (created or truncated) and flushes
// it to its storage: 1 on success, 0 with a message on failure. A plain
// file copy, no program or shell involved, so that no file name ever
// becomes a command.
int UtilCopyFile(const char* from, const char* to);

// Starts `body(arg)` on a thread of its own with a stack of `stack`
// bytes: true when it runs. The device threads start this way.
bool UtilStartThread(pthread_t* thread, std::size_t stack, void* (*body)(void*), void* arg);
