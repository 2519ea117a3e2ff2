// The player screen's side of the player program: starting it, the
// commands on its channel, ending and reaping it.
#include "ui_player.h"

#include "board.h"
#include "rvx_app.h"
#include "zvbb_msg.h"
#include "zvbbipc.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

UIPlayer* UIPlayer::m_globalPlayer = nullptr;
std::mutex UIPlayer::m_mutex;
std::atomic<pid_t> UIPlayer::m_pid {0};
long UIPlayer::m_ipc = 0;
bool UIPlayer::m_pipReverse = false;
std::atomic<int> UIPlayer::m_status {UIPlayer::ST_CLOSED};
unsigned UIPlayer::m_vtrack = 1;
void* (*UIPlayer::m_eventDataTake)(unsigned ticket) = nullptr;

namespace {

struct Command {
    int id;
    int length;  // data bytes the command carries
};

// Code -> message on the command channel.
constexpr Command kCommands[] = {
    {ZVMP_CMD_PLAY, int(sizeof(ZVMPMediaParam) + sizeof(ZVMPDisplayParam))},
    {ZVMP_CMD_STOP, 0},
    {ZVMP_CMD_QUIT, 0},
    {ZVMP_CMD_PAUSE, 0},
    {ZVMP_CMD_RESUME, 0},
    {ZVMP_CMD_FF, 0},
    {ZVMP_CMD_REWIND, 0},
    {ZVMP_CMD_SEEK, 8},
    {ZVMP_CMD_DISPLAY, int(sizeof(ZVMPDisplayParam))},
    {ZVMP_CMD_GET_LENGTH, 0},
    {ZVMP_CMD_GET_POSITION, 0},
    {ZVMP_CMD_FRAME_REQUEST, int(sizeof(ZVMPFrameRequestParam))},
};

// Waits up to `ms` for the child to end; true once it has (or is not ours).
bool WaitChild(pid_t pid, unsigned ms, int* status)
{
    for (unsigned waited = 0;; waited += 10) {
        pid_t got = waitpid(pid, status, WNOHANG);
        if (got == pid || (got < 0 && errno == ECHILD))
            return true;
        if (waited >= ms)
            return false;
        usleep(10 * 1000);
    }
}

}  // namespace

pid_t UIPlayer::GetPid() { return m_pid.load(); }

int UIPlayer::GetStatus() { return m_status.load(); }

ZVMPDisplayParam UIPlayer::DisplayParams(unsigned mask, bool reverse)
{
    const int w = RVXApp::GetScreenWidth(), h = RVXApp::GetScreenHeight();
    const ZVMPWindow full {0, 0, std::uint16_t(w), std::uint16_t(h), 1, 0, 1};
    const ZVMPWindow small {std::uint16_t(w / 2), 0, std::uint16_t(w / 2), std::uint16_t(h / 2), 1, 0, 2};
    ZVMPDisplayParam display {};
    // Window i shows track i. The small picture always lies above the
    // full-screen one: swapping only the order words would bury it.
    display.window[0] = reverse ? small : full;
    display.window[1] = reverse ? full : small;
    const bool both = (mask & 3) == 3;
    if (!both) {
        // One track: it fills the screen; the other window stays off.
        display.window[0] = full;
        display.window[1] = small;
        display.window[1].enable = 0;
    }
    display.device = ZVMP_OUTPUT_LCD;
    return display;
}

bool UIPlayer::SendLocked(int id, const void* data, int length)
{
    ZVBBIpcMsg message;
    std::memset(&message, 0, sizeof message);
    message.id = id;
    message.length = length;
    if (data && length > 0)
        std::memcpy(message.data, data, std::size_t(length));
    if (!ZVBBIpcSend(m_ipc, &message, 0)) {
        std::fprintf(stderr, "%s: Send failed (%04X)\n", "CtrlPlayer", unsigned(id));
        return false;
    }
    return true;
}

void UIPlayer::QuitLocked()
{
    SendLocked(ZVMP_CMD_QUIT, nullptr, 0);
    usleep(1000);
    // The program ends by itself after quit; one that does not must not
    // hold the screen (or the power-down) for ever.
    int status = 0;
    const pid_t pid = m_pid.load();
    bool ended = WaitChild(pid, 3000, &status);
    if (!ended || WIFSIGNALED(status)) {
        std::fprintf(stderr, "%s: Failed waitpid!\n", "CtrlPlayer");
        if (!ended) {
            kill(pid, SIGQUIT);
            if (!WaitChild(pid, 2000, &status)) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
    }
    m_pid = 0;
    ZVBBIpcDestroy(m_ipc);
    m_ipc = 0;
}

bool UIPlayer::ReapIfEnded()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    const pid_t pid = m_pid.load();
    if (pid <= 0)
        return false;
    int status = 0;
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == 0 || (got < 0 && errno != ECHILD))
        return false;
    std::fprintf(stderr, "%s: the player program ended by itself\n", "UIPlayer");
    m_pid = 0;
    ZVBBIpcDestroy(m_ipc);
    m_ipc = 0;
    return true;
}

bool UIPlayer::CtrlPlayer(STATUS code, void* data)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    if (code < PLAY || code > FRAME_REQUEST)
        return false;
    const Command& command = kCommands[code];
    if (code == PLAY) {
        if (!data)
            return false;
        if (m_pid.load() <= 0) {
            ZVBBIpcHandle ipc = ZVBBIpcCreate(kCommandKey);
            if (!ipc) {
                std::fprintf(stderr, "%s: Can't create IPC handler!\n", "CtrlPlayer");
                return false;
            }
            // Commands a program that died left unread would reach the new
            // one (a stale quit would end it at once).
            ZVBBIpcMsg stale;
            while (ZVBBIpcRecv(ipc, &stale, 0)) {
            }
            const char* const argv[] = {kProgram, "ipc", nullptr};
            pid_t pid = board_run(argv, false);
            if (pid <= 0) {
                std::fprintf(stderr, "%s: Fork failed!\n", "CtrlPlayer");
                ZVBBIpcDestroy(ipc);
                return false;
            }
            m_pid = pid;
            m_ipc = ipc;
            m_pipReverse = false;
        }
        return SendLocked(command.id, data, command.length);
    }
    if (m_pid.load() <= 0)
        return true;
    switch (code) {
    case STOP:
        SendLocked(command.id, nullptr, 0);
        usleep(1000);
        return true;
    case QUIT:
        QuitLocked();
        return true;
    case PAUSE:
    case RESUME:
        m_status = code == PAUSE ? ST_PAUSED : ST_RESUMED;
        return SendLocked(command.id, nullptr, 0);
    default:
        if (command.length > 0 && !data)
            return false;
        return SendLocked(command.id, data, command.length);
    }
}
