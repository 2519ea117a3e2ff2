// The log client (see log.h).
#include "log.h"

#include "board.h"
#include "ui_clock.h"
#include "zvbbipc.h"

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Atomic because any thread may send while LogExit swaps the handle to 0; 0 means there is no
// channel.
std::atomic<ZVBBIpcHandle> g_channel {0};
// Process id of the log daemon, 0 when none was started or after LogExit has reaped it; only
// LogInit and LogExit change it.
pid_t g_daemon = 0;

// Builds one zeroed record, so a message without text goes out with length 0 and empty data;
// returns 1 when the send succeeded, 0 when there is no channel or the send failed.
int SendMsg(int id, const char* text)
{
    ZVBBIpcMsg record;
    std::memset(&record, 0, sizeof record);
    record.id = id;
    if (text) {
        std::size_t length = std::strlen(text);
        // One data byte is kept for the terminator, which memset already wrote, and the length
        // counts it: "abc" is sent with length 4.
        if (length > ZVBB_MSG_DATA_MAX - 1)
            length = ZVBB_MSG_DATA_MAX - 1;
        std::memcpy(record.data, text, length);
        record.length = static_cast<std::int32_t>(length + 1);
    }
    // Loaded once, so the null check and the send use the same handle.
    ZVBBIpcHandle channel = g_channel.load();
    if (!channel || !ZVBBIpcSend(channel, &record, 0)) {
        std::fprintf(stderr, "%s: IPC message send error!\n", "_SendMsg");
        return 0;
    }
    return 1;
}

// Waits up to `ms` for the daemon; true once it has ended (status filled).
bool WaitDaemon(int ms, int* status)
{
    // Polls every 10 ms: with ms 2000, waitpid runs at waited 0, 10, ... 2000, which is 201 polls
    // and about 2 s of sleeping, before false is returned.
    for (int waited = 0;; waited += 10) {
        pid_t done = waitpid(g_daemon, status, WNOHANG);
        if (done == g_daemon)
            return true;
        // An error other than an interrupted call ends the wait with status 0, which WIFSIGNALED
        // then reads as a normal end.
        if (done < 0 && errno != EINTR) {
            *status = 0;  // not our child any more: nothing to wait for
            return true;
        }
        if (waited >= ms)
            return false;
        UiSleepMs(10);
    }
}

}  // namespace

int LogInit()
{
    // Each part is set up only if missing, so a second LogInit reuses the channel and the running
    // daemon.
    if (!g_channel.load()) {
        ZVBBIpcHandle channel = ZVBBIpcCreate(ZVBB_KEY_LOG);
        if (!channel) {
            std::fprintf(stderr, "%s: Can't create IPC handler!\n", "LogInit");
            return 0;
        }
        g_channel = channel;
    }
    if (g_daemon <= 0) {
        const char* const argv[] = {"/usr/bin/hvlog", nullptr};
        // The result is kept as the child's pid, which WaitDaemon later passes to waitpid.
        pid_t pid = board_run(argv, false);
        if (pid <= 0) {
            std::fprintf(stderr, "%s: Fork failed!\n", "LogInit");
            return 0;
        }
        g_daemon = pid;
    }
    return 1;
}

int LogExit()
{
    if (g_daemon > 0) {
        SendMsg(ZVBB_LOG_EXIT, nullptr);
        UiSleepMs(1);
        // The daemon ends by itself after the exit message; one that does
        // not must not hold up the power-down for ever.
        int status = 0;
        // A daemon that ended by a signal is treated like one that did not end; after SIGQUIT and
        // a second wait of up to 2 s, g_daemon is cleared whatever happened.
        if (!WaitDaemon(2000, &status) || WIFSIGNALED(status)) {
            std::fprintf(stderr, "%s: Failed waitpid!\n", "LogExit");
            kill(g_daemon, SIGQUIT);
            WaitDaemon(2000, &status);
        }
        g_daemon = 0;
    }
    // exchange clears the handle and returns the old one, so a repeated LogExit destroys nothing
    // twice.
    if (ZVBBIpcHandle channel = g_channel.exchange(0))
        ZVBBIpcDestroy(channel);
    return 1;
}

int LogStart()
{
    SendMsg(ZVBB_LOG_START, nullptr);
    return 1;
}

int LogStop()
{
    SendMsg(ZVBB_LOG_STOP, nullptr);
    return 1;
}

int LogPut(const char* text)
{
    // A null text is sent as "", a record with length 1.
    return SendMsg(ZVBB_LOG_PUT, text ? text : "");
}

int LogPutFormat(const char* format, ...)
{
    // vsnprintf cuts longer output to 99 characters plus the terminator.
    char text[100];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return LogPut(text);
}
