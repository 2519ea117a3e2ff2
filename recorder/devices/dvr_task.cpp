// Joinable threads of the device tasks (see dvr_task.h).
#include "dvr_task.h"

#include <limits.h>
#include <unistd.h>

int DvrTaskStart(pthread_t* task, void* (*body)(void*), void* arg, int stackBytes)
{
    long size = stackBytes;
    // Any smaller request is raised, zero or negative included: 65536 becomes 262144. The
    // attributes can be destroyed right after pthread_create, which does not keep them.
    const long floor = 256 * 1024;
    if (size < floor)
        size = floor;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, static_cast<size_t>(size));
    int rc = pthread_create(task, &attr, body, arg);
    pthread_attr_destroy(&attr);
    return rc;
}
