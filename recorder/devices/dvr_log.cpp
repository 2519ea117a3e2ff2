// The recorder's log client (see dvr_log.h).
#include "dvr_log.h"

#include "app_blackbox.h"
#include "board.h"
#include "dvr_devtrace.h"
#include "zvbbipc.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Zero means there is no channel: SendMsg then reports an error instead of sending. LogExit swaps
// it back to zero before destroying the handle, so a sender on another thread sees zero rather
// than a destroyed handle.
std::atomic<ZVBBIpcHandle> g_channel{0};
// The pid of the daemon that LogInit started, 0 when there is none. LogInit checks it so it never
// starts a second daemon, and LogExit checks it so it waits only for a daemon this process owns.
pid_t g_daemon = 0;

int SendMsg(int id, const char* text)
{
    ZVBBIpcMsg record;
    std::memset(&record, 0, sizeof record);
    record.id = id;
    record.length = 0;
    // A null text gives a record of length 0, which is what start, stop and exit send. A text is
    // cut to ZVBB_MSG_DATA_MAX - 1 bytes, and its length counts the NUL, so "abc" is sent with
    // length 4.
    if (text) {
        std::size_t length = std::strlen(text);
        if (length > ZVBB_MSG_DATA_MAX - 1)
            length = ZVBB_MSG_DATA_MAX - 1;
        std::memcpy(record.data, text, length);
        record.data[length] = '\0';
        record.length = static_cast<std::int32_t>(length + 1);
    }
    // The handle is loaded once, so the handle that is checked is the same one that is used.
    ZVBBIpcHandle channel = g_channel.load();
    if (!channel || !ZVBBIpcSend(channel, &record, 0)) {
        std::printf("%s: IPC message send error!\n", "_SendMsg");
        return 0;
    }
    return 1;
}

// Waits up to `ms` for the daemon; true once it has ended.
bool WaitDaemon(int ms, int* status)
{
    // The loop polls every 10 ms, and `waited` counts the sleeps rather than real time. A waitpid
    // error other than EINTR, such as a pid that is no longer a child, counts as ended so the loop
    // cannot stall on it.
    for (int waited = 0;; waited += 10) {
        pid_t done = waitpid(g_daemon, status, WNOHANG);
        if (done == g_daemon || (done < 0 && errno != EINTR))
            return true;
        if (waited >= ms)
            return false;
        usleep(10 * 1000);
    }
}

}  // namespace

int LogInit()
{
    DvrDeviceNote("LogInit", 1);
    // A channel that already exists is kept, so calling LogInit again does not create a second
    // one.
    if (!g_channel.load()) {
        ZVBBIpcHandle channel = ZVBBIpcCreate(ZVBB_KEY_LOG);
        if (!channel) {
            std::printf("%s: Can't create IPC handler!\n", "LogInit");
            return 0;
        }
        g_channel = channel;
    }
    if (BboxAppisStandAloneMode() && g_daemon <= 0) {
        const char* const argv[] = {"/usr/bin/hvlog", nullptr};
        pid_t pid = board_run(argv, false);
        if (pid <= 0) {
            std::printf("%s: Fork failed!\n", "LogInit");
            return 0;
        }
        g_daemon = pid;
    }
    return 1;
}

void LogStart()
{
    DvrDeviceNote("LogStart", 0);
    SendMsg(ZVBB_LOG_START, nullptr);
}

void LogStop()
{
    DvrDeviceNote("LogStop", 0);
    SendMsg(ZVBB_LOG_STOP, nullptr);
}

void LogExit()
{
    DvrDeviceNote("LogExit", 0);
    // In the UI setting no daemon was started here, so only the channel is destroyed.
    if (g_daemon > 0) {
        SendMsg(ZVBB_LOG_EXIT, nullptr);
        usleep(1000);
        // The daemon ends on its own after the exit message; one that does
        // not within two seconds must not hold up the power-down.
        int status = 0;
        // SIGQUIT is sent when the daemon outlives the wait or ends other than by exiting. The pid
        // is cleared either way.
        if (!WaitDaemon(2000, &status) || !WIFEXITED(status)) {
            std::printf("%s: Failed waitpid!\n", "LogExit");
            kill(g_daemon, SIGQUIT);
            WaitDaemon(2000, &status);
        }
        g_daemon = 0;
    }
    // The exchange makes sure the handle is destroyed only once.
    ZVBBIpcHandle channel = g_channel.exchange(0);
    if (channel)
        ZVBBIpcDestroy(channel);
}

int LogPut(const char* text)
{
    DvrDeviceNote("LogPut", 1, "%s", text ? text : "(null)");
    // A null text goes out as an empty line of length 1, holding only its NUL.
    return SendMsg(ZVBB_LOG_PUT, text ? text : "");
}

int LogPutFormat(const char* format, ...)
{
    char text[100];
    va_list list;
    va_start(list, format);
    std::vsnprintf(text, sizeof text, format, list);
    va_end(list);
    return LogPut(text);
}
