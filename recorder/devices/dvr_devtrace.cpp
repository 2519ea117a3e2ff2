// Trace of the device services' calls (see dvr_devtrace.h).
#include "dvr_devtrace.h"

#include "zv_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<DvrDeviceObserver> g_observer{nullptr};

}  // namespace

void DvrDeviceSetObserver(DvrDeviceObserver observer)
{
    g_observer = observer;
}

long DvrDeviceNote(const char* name, long result, const char* argumentFormat, ...)
{
    char arguments[256] = "";
    if (argumentFormat) {
        va_list list;
        va_start(list, argumentFormat);
        std::vsnprintf(arguments, sizeof arguments, argumentFormat, list);
        va_end(list);
    }
    DvrDeviceObserver observer = g_observer.load();
    if (observer)
        result = observer(name, arguments, result);
    // Detail level: a board shows only what the services report themselves;
    // the call trace is for the tests and for a board set to show details.
    ZV_TRACE(ZV_TRACE_DETAIL, "device %s%s%s -> %ld", name, arguments[0] ? " " : "", arguments, result);
    return result;
}
