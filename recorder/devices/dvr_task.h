// Joinable threads of the recorder's device tasks.
// Thread contract: called by the task's owner (the main thread).
#pragma once

#include <pthread.h>

// Starts `body(arg)` as a joinable thread with a stack of `stackBytes`, but
// never below 256 KiB: the small sizes the tasks were laid out for leave
// no room for formatted printing in sanitizer builds. 0 on success, else
// the error.
int DvrTaskStart(pthread_t* task, void* (*body)(void*), void* arg, int stackBytes);
