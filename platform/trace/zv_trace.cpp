/*
 * Writes trace lines to stderr for messages whose level does not exceed the shown level, and
 * supplies page-aligned heap memory for the non-cache allocator. The shown level is cached in an
 * atomic, where -1 means it has not been read yet. ZV_TraceLevel reads the board's setting file on
 * first use, and ZV_TraceSetLevel overrides the value or resets it to -1. Each message is
 * formatted into a buffer, stripped of trailing line ends and printed in one fprintf.
 */
#include "zv_trace.h"

#include "board_root.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// -1 means the setting has not been read; ZV_TraceLevel fills it on first use.
std::atomic<int> g_level{-1};

int ReadLevelSetting()
{
    int level = ZV_TRACE_INFO;
    if (FILE* f = std::fopen(BoardPath("/etc/zvtrace.level").c_str(), "r")) {
        int value;
        // A missing file, text that is not a number, or a negative value keeps level 2: "abc" or
        // "-1" both give 2.
        if (std::fscanf(f, "%d", &value) == 1 && value >= 0)
            level = value;
        std::fclose(f);
    }
    return level;
}

const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    // Keeps only what follows the last slash: "recorder/core/dvr.cpp" gives "dvr.cpp".
    return slash ? slash + 1 : path;
}

}  // namespace

int ZV_TraceLevel()
{
    int level = g_level.load(std::memory_order_relaxed);
    if (level < 0) {
        level = ReadLevelSetting();
        g_level.store(level, std::memory_order_relaxed);
    }
    return level;
}

void ZV_TraceSetLevel(int level)
{
    g_level.store(level, std::memory_order_relaxed);
}

void ZV_Trace(const char* file, int line, const char* function, int, int level, const char* format, ...)
{
    if (level > ZV_TraceLevel())
        return;
    static const char* const kNames[] = {"", "ERR", "INF", "DBG"};
    char text[1024];
    va_list args;
    va_start(args, format);
    // A message longer than 1023 characters is cut off there.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::size_t length = std::strlen(text);
    // Strips all trailing '\n' and '\r', so "detail 7\n" prints as one line and not with a blank
    // line after it.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
    // One write per line so lines of concurrent threads do not interleave.
    std::fprintf(stderr, "[%s] %s:%d %s: %s\n", level >= 1 && level <= 3 ? kNames[level] : "???",
        BaseName(file ? file : "?"), line, function ? function : "?", text);
}

void* ZVMemAllocateNonCacheMem(std::size_t size)
{
    void* address = nullptr;
    // Size 0 returns null; any other size is aligned to 4096 and must be released with
    // ZVMemFreeNonCacheMem.
    if (size == 0 || posix_memalign(&address, 4096, size) != 0)
        return nullptr;
    return address;
}

void ZVMemFreeNonCacheMem(void* address)
{
    std::free(address);
}
