#include "sim_log.h"

#include "board_root.h"

#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;
FILE* g_file = nullptr;
long long g_startMs = 0;
void (*g_sink)(const std::string&) = nullptr;

long long NowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace

void SimLogOpen()
{
    std::lock_guard<std::mutex> hold(g_mutex);
    g_startMs = NowMs();
    if (g_file)
        std::fclose(g_file);
    // Never through a link that leads out of the board root.
    g_file = std::fopen(BoardPath("/.sim/board.log").c_str(), "a");
}

void SimLogCapture(void (*sink)(const std::string& line))
{
    std::lock_guard<std::mutex> hold(g_mutex);
    g_sink = sink;
}

void SimLog(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Lines may carry what clients sent: no control byte reaches the
    // terminal or the log file as it is.
    for (char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F)
            *c = '?';
    std::lock_guard<std::mutex> hold(g_mutex);
    long long ms = NowMs() - g_startMs;
    char line[600];
    std::snprintf(line, sizeof line, "[%5lld.%03lld] %s", ms / 1000, ms % 1000, text);
    std::printf("boardsim %s\n", line);
    std::fflush(stdout);
    if (g_file) {
        std::fprintf(g_file, "%s\n", line);
        std::fflush(g_file);
    }
    if (g_sink)
        g_sink(line);
}
