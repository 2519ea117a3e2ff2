// The board's trace logger: lines with source file, line, function and a
// level (1 error, 2 information, 3 detail) go to standard error when their
// level is shown. Which levels are shown is a setting of the board: the
// first number in "/etc/zvtrace.level" (default 2: errors and information).
#pragma once

#include <cstddef>

#define ZV_TRACE_ERROR 1
#define ZV_TRACE_INFO 2
#define ZV_TRACE_DETAIL 3

void ZV_Trace(const char* file, int line, const char* function, int zero, int level, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

// The level shown, read once per process from the board's setting.
int ZV_TraceLevel();
// Overrides the shown level (tests, tools); a negative value re-reads the setting.
void ZV_TraceSetLevel(int level);

// Convenience for callers in this tree: ZV_TRACE(ZV_TRACE_INFO, "x %d", x).
#define ZV_TRACE(level, ...) ZV_Trace(__FILE__, __LINE__, __func__, 0, level, __VA_ARGS__)

// Uncached, physically contiguous memory for hardware blocks; on a PC plain
// page-aligned heap memory.
void* ZVMemAllocateNonCacheMem(std::size_t size);
void ZVMemFreeNonCacheMem(void* address);
