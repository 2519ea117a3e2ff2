// Joinable threads of the recorder's device tasks.
// Thread contract: called by the task's owner (the main thread).
#pragma once

#include <pthread.h>

// Starts `body(arg)` as a joinable thread with at least `stackBytes` of
// stack (the board's sizes are small; sanitizer builds on a PC need more,
// so the stack is never below 256 KiB there). 0 on success, else the error.
int DvrTaskStart(pthread_t* task, void* (*body)(void*), void* arg, int stackBytes);
