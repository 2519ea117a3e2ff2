// The live view's recorder control: the recorder process (started with an
// argument vector through the board layer, always reaped), its command
// channel, and the video layers and windows of the two pictures.
#include "ui_dvr.h"

#include "board.h"
#include "hvbbsetup.h"
#include "rvx_app.h"
#include "zvbb_msg.h"
#include "zvbbipc.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The recorder closes its file and the engine after ZVBB_DVR_EXIT; on a
// busy board that takes seconds. One that does not end is made to.
constexpr int kExitWaitMs = 20000;
// Grace period after each of SIGQUIT and SIGKILL in ExitRecorder, so a recorder that ignores
// ZVBB_DVR_EXIT holds the caller for at most about 20 + 5 + 5 = 30 seconds.
constexpr int kQuitWaitMs = 5000;

// The two video layers the recorder paints into: the front picture (its
// window 0) and the rear picture (window 1), as plane ids of the window
// system's plane order.
constexpr unsigned kFrontPlane = 0;
constexpr unsigned kRearPlane = 2;

// Reads the order as five 4-bit fields, lowest first, and returns the index of the first field
// equal to plane, or 5 when none is; for order 0x12, plane 2 ranks 0 and plane 0 ranks 2 (the zero
// third field).
int PlaneRank(std::uint32_t order, unsigned plane)
{
    for (int i = 0; i < 5; ++i)
        if (((order >> (4 * i)) & 0xF) == plane)
            return i;
    return 5;
}

// Rounds down to a multiple of 16 for the non-negative sizes used here: 854 gives 848, and half of
// it (427) gives 416.
int Round16(int value) { return value / 16 * 16; }

// Fills one five-word window record, a zero word and then position and size; SendDisplay packs two
// of them, window 0 first and then window 1.
void PutWindow(std::int32_t* words, int x, int y, int width, int height)
{
    words[0] = 0;
    words[1] = x;
    words[2] = y;
    words[3] = width;
    words[4] = height;
}

// The board-backed process that SetProcess falls back to when it is given null.
UIDvrProcess g_boardProcess;

}  // namespace

bool UIDvrProcess::Accessible(const char* path)
{
    struct stat info {};
    return board_stat(path, &info) == 0;
}

int UIDvrProcess::Start(const char* const argv[]) { return board_run(argv, false); }

// Polls with WNOHANG every 10 ms and counts only the sleeps, so a 20000 ms limit allows 2001
// polls. Returns true once the child is reaped, or when waitpid fails with anything other than
// EINTR; in that case status is set to 0, so WIFSIGNALED reads false.
bool UIDvrProcess::Wait(int pid, int* status, int timeoutMs)
{
    for (int waited = 0;; waited += 10) {
        pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno != EINTR) {
            *status = 0;  // not our child any more: nothing left to reap
            return true;
        }
        if (waited >= timeoutMs)
            return false;
        usleep(10000);
    }
}

// UIDvr reaches these through m_process, so a process installed with SetProcess decides every
// start, wait, signal, reboot and exit.
void UIDvrProcess::Kill(int pid, int signal) { kill(pid, signal); }

void UIDvrProcess::Reboot() { board_reboot(); }

void UIDvrProcess::Exit(int status) { std::exit(status); }

// A pid above 0 means a recorder runs; ExitRecorder resets it to 0 only after the child was waited
// for.
std::atomic<int> UIDvr::m_pid {0};
long UIDvr::m_ipc = 0;
std::atomic<int> UIDvr::m_status {UIDvr::STATUS_STARTING};
// Channel count, 1 or 2, chosen at each start; it selects m_cfgPath[m_ch - 1] and whether
// SendDisplay may swap layers.
std::atomic<int> UIDvr::m_ch {1};
const char* const UIDvr::m_cfgPath[2] = {"/usr/dvr_fhd1ch_lcd_qth8200m.cfg", "/usr/dvr_fhdvga2ch_lcd_qth8200m.cfg"};
std::atomic<bool> UIDvr::m_restart {false};
std::atomic<bool> UIDvr::m_tvoutConnected {false};
std::mutex UIDvr::m_mutex;
UIDvrProcess* UIDvr::m_process = &g_boardProcess;

void UIDvr::SetProcess(UIDvrProcess* process) { m_process = process ? process : &g_boardProcess; }

// Serialises recorder control on m_mutex; StartRecorder and ExitRecorder take no lock themselves
// and are reached from here. Returns 1 when the status was handled and 0 for an unknown status or
// a failed start; commands for a recorder that is not running are dropped but still return 1.
int UIDvr::CtrlDvr(int status, void* arg)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool running = m_pid > 0;
    switch (status) {
    case CTRL_START:
        if (!running)
            return StartRecorder();
        Send(ZVBB_DVR_START, nullptr, 0);
        ResetLayers();
        return 1;
    case CTRL_STOP:
        if (running) {
            Send(ZVBB_DVR_STOP, nullptr, 0);
            usleep(1000);
            ResetLayers();
        }
        return 1;
    case CTRL_EXIT:
        return ExitRecorder();
    case CTRL_DISPLAY:
        if (m_globalDvr && running)
            SendDisplay(arg != nullptr);
        return 1;
    default:
        break;
    }
    // Indexed by status - CTRL_MIC_ON, which needs the nine CTRL values from CTRL_MIC_ON to
    // CTRL_REMINDER_ACK to be consecutive and in this order: CTRL_MIC_ON + 2 sends
    // ZVBB_DVR_VOL_UP.
    static const int kIds[] = {ZVBB_DVR_MIC_ON, ZVBB_DVR_MIC_OFF, ZVBB_DVR_VOL_UP, ZVBB_DVR_VOL_DOWN,
        ZVBB_DVR_PARKING_IN, ZVBB_DVR_PARKING_OUT, ZVBB_DVR_TVOUT_DETECTED, ZVBB_DVR_TVOUT_REMOVED,
        ZVBB_DVR_REMINDER_ACK};
    if (status < CTRL_MIC_ON || status > CTRL_REMINDER_ACK)
        return 0;
    if (running)
        Send(kIds[status - CTRL_MIC_ON], nullptr, 0);
    return 1;
}

int UIDvr::StartRecorder()
{
    // With a rear camera (rearCamera 1) the two-channel file at index 1 is used; otherwise the
    // one-channel file is used.
    m_ch = g_pBbAppInst && g_pBbAppInst->rearCamera == 1 ? 2 : 1;
    const char* cfg = m_cfgPath[m_ch - 1];
    // A missing configuration file fails the start before any process is launched.
    if (!m_process->Accessible(cfg))
        return 0;
    const char* const argv[] = {"/usr/bin/zvdvr", "-cfg", cfg, nullptr};
    int pid = m_process->Start(argv);
    if (pid <= 0) {
        std::fprintf(stderr, "%s: Fork failed!\n", "CtrlDvr");
        return 0;
    }
    m_pid = pid;
    // The channel is created once and kept across starts; only ExitRecorder destroys it.
    if (!m_ipc)
        m_ipc = ZVBBIpcCreate(ZVBB_KEY_DVR);
    ResetLayers();
    return 1;
}

// Asks the recorder to exit and then makes sure it is reaped, sending SIGQUIT after kExitWaitMs
// and SIGKILL after a further kQuitWaitMs. A recorder ended by a signal is only logged. Whatever
// the outcome, the layers are reset, m_pid is cleared and the channel destroyed; dvrMode is
// cleared even when no recorder ran.
int UIDvr::ExitRecorder()
{
    const int pid = m_pid;
    if (pid > 0) {
        Send(ZVBB_DVR_EXIT, nullptr, 0);
        usleep(1000);
        int status = 0;
        const bool ended = m_process->Wait(pid, &status, kExitWaitMs);
        if (!ended || WIFSIGNALED(status)) {
            std::fprintf(stderr, "%s: Failed waitpid!\n", "CtrlDvr");
            if (!ended) {
                // Never leave a recorder behind (it would hold the card and
                // the cameras), nor a zombie.
                m_process->Kill(pid, SIGQUIT);
                if (!m_process->Wait(pid, &status, kQuitWaitMs)) {
                    m_process->Kill(pid, SIGKILL);
                    m_process->Wait(pid, &status, kQuitWaitMs);
                }
            }
        }
        ResetLayers();
        m_pid = 0;
        if (m_ipc) {
            ZVBBIpcDestroy(m_ipc);
            m_ipc = 0;
        }
    }
    if (g_pBbAppInst)
        g_pBbAppInst->dvrMode = 0;
    return 1;
}

// Returns false without a channel. The message is zeroed first, so bytes past length read 0. The
// length must fit message.data, and it is stored even when data is null, as in the zero-length
// commands.
bool UIDvr::Send(int id, const void* data, int length)
{
    if (!m_ipc)
        return false;
    ZVBBIpcMsg message;
    std::memset(&message, 0, sizeof message);
    message.id = id;
    message.length = length;
    if (data && length > 0)
        std::memcpy(message.data, data, static_cast<size_t>(length));
    if (!ZVBBIpcSend(m_ipc, &message, 0)) {
        std::fprintf(stderr, "%s: IPC message send error!\n", "CtrlDvr");
        return false;
    }
    return true;
}

void UIDvr::ResetLayers()
{
    RVXLock lock;
    RVXApp::ResetFB();
}

// True when the front plane ranks lower in the plane order than the rear one; an absent plane
// ranks 5.
bool UIDvr::IsSwitchPip()
{
    MW_FB_INFO info {};
    RVXApp::GetFB(&info);
    return PlaneRank(info.planeOrder, kFrontPlane) < PlaneRank(info.planeOrder, kRearPlane);
}

// Exchanges the fields holding plane 0 and plane 2: order 0x20 (plane 0 first, plane 2 second)
// becomes 0x02. Leaves the order unchanged when either plane is missing from it.
void UIDvr::SwapLayers()
{
    MW_FB_INFO info {};
    RVXApp::GetFB(&info);
    const int front = PlaneRank(info.planeOrder, kFrontPlane), rear = PlaneRank(info.planeOrder, kRearPlane);
    if (front > 4 || rear > 4)
        return;
    info.planeOrder &= ~((0xFu << (4 * front)) | (0xFu << (4 * rear)));
    info.planeOrder |= (kRearPlane << (4 * front)) | (kFrontPlane << (4 * rear));
    RVXApp::SetFB(&info);
}

// Swaps the layers first only for a two-channel recorder. Without m_globalDvr the small window
// sits at the top middle of the screen (w / 2, 0). On an 800x480 screen with no switch, window 0
// is 0,0,800,480 and window 1 is px,py,400,240; after a switch the two records trade places.
// Returns 1 only when the message was sent.
int UIDvr::SendDisplay(bool swap)
{
    if (swap && m_ch == 2)
        SwapLayers();
    const int w = RVXApp::GetScreenWidth(), h = RVXApp::GetScreenHeight();
    const int px = m_globalDvr ? m_globalDvr->m_pipX : w / 2, py = m_globalDvr ? m_globalDvr->m_pipY : 0;
    std::int32_t words[10];
    // The picture on top is the small one.
    if (!IsSwitchPip()) {
        PutWindow(words, 0, 0, Round16(w), h);
        PutWindow(words + 5, px, py, Round16(w / 2), h / 2);
    } else {
        PutWindow(words, px, py, Round16(w / 2), h / 2);
        PutWindow(words + 5, 0, 0, Round16(w), h);
    }
    return Send(ZVBB_DVR_DISPLAY_SET, words, sizeof words) ? 1 : 0;
}
