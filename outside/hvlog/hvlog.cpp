// hvlog: the log daemon. Reads the log channel (0xA103) and keeps the
// event log on the card (hvlog_core.h) until told to exit or signalled.
#include "hvlog_core.h"
#include "zvbbipc.h"

#include <signal.h>

#include <cstdio>
#include <cstring>

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

}  // namespace

int main()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    for (int signal : {SIGQUIT, SIGTERM, SIGINT})
        sigaction(signal, &action, nullptr);
    ZVBBIpcHandle channel = ZVBBIpcCreate(ZVBB_KEY_LOG);
    if (!channel) {
        std::fprintf(stderr, "hvlog: cannot open the log channel\n");
        return 1;
    }
    HvLog log;
    while (!g_stop) {
        ZVBBIpcMsg record;
        std::memset(&record, 0, sizeof record);
        if (!ZVBBIpcRecv(channel, &record, 100))
            continue;
        if (log.OnMessage(record) == HvLog::Exit)
            break;
    }
    ZVBBIpcDestroy(channel);
    return 0;
}
