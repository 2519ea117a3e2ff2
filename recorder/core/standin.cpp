// Call log of the stand-in services (see standin.h).
#include "standin.h"

#include "zv_trace.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace standin {
namespace {

// Once the log holds this many entries, the oldest half (10000) is dropped before the next is
// added, so it never holds more than 20000.
const std::size_t kMaxCalls = 20000;
std::mutex g_lock;
std::vector<std::string> g_calls;
std::map<std::string, long> g_results;

}  // namespace

long Call(const char* name, long fallback, const char* argumentFormat, ...)
{
    std::string entry = name;
    if (argumentFormat) {
        // Arguments are formatted into 256 bytes; vsnprintf cuts longer text.
        char arguments[256];
        va_list list;
        va_start(list, argumentFormat);
        std::vsnprintf(arguments, sizeof arguments, argumentFormat, list);
        va_end(list);
        entry += ' ';
        entry += arguments;
    }
    long result = fallback;
    {
        // Noting the call and looking up its result happen under the one lock; tracing happens
        // after it is released.
        std::lock_guard<std::mutex> hold(g_lock);
        // A daemon that runs for days must not grow without end: keep the
        // newest calls only.
        if (g_calls.size() >= kMaxCalls)
            g_calls.erase(g_calls.begin(), g_calls.begin() + kMaxCalls / 2);
        g_calls.push_back(entry);
        // Looked up by name alone, so a set result applies whatever the arguments.
        auto found = g_results.find(name);
        if (found != g_results.end())
            result = found->second;
    }
    ZV_TRACE(ZV_TRACE_INFO, "stand-in %s -> %ld", entry.c_str(), result);
    return result;
}

std::vector<std::string> Calls()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Returns a copy, which the caller may read while other threads keep calling.
    return g_calls;
}

void ClearCalls()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_calls.clear();
}

void SetResult(const std::string& name, long value)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_results[name] = value;
}

void ResetResults()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_results.clear();
}

}  // namespace standin
