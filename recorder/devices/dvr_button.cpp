// The button task and its tracker (see dvr_button.h).
#include "dvr_button.h"

#include "dvr_devtrace.h"
#include "dvr_log.h"
#include "dvr_main.h"
#include "dvr_task.h"
#include "hvbbsetup.h"

#include "board.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

// The motion module reports an external camera's motion; it may not be
// linked into every program that carries the button task.
void DvrORBMotionDetected() __attribute__((weak));

namespace {

const char* const kInputDevice = "/dev/input/event0";
// Types of the input event stream: sync events are skipped, key events handled, any other type
// printed as unknown.
enum { kEvSyn = 0, kEvKey = 1 };
enum {
    // Codes 3 to 6 are buttons 1 to 4, indexed 0 to 3 in the tracker's arrays and the action
    // tables.
    kKeyButton1 = 3,
    kKeyButton4 = 6,
    kKeyPower = 116,
    kKeyFrontCam = 183,
    kKeyExtCam = 184,
    kKeyRearCam = 206,
    kKeyIgnored = 218,
    kKeyVideoMode = 227,
};

// What a press does. The main loop ends the daemon on the raw button ids
// (28 to 35), so a press would stop the recording and restart the camera;
// the task posts the action instead: a short press of button 1 starts a
// manual recording, a long one stops it. The other buttons have no action
// in the recorder and are only reported.
const int kShortAction[4] = {DVR_USER_REC_START, 0, 0, 0};
// Indexed by button 0 to 3; 0 means the press is only reported.
const int kLongAction[4] = {DVR_USER_REC_STOP, 0, 0, 0};

int g_fd = -1;
pthread_t g_task;
bool g_taskRunning = false;
// Read by the task each pass; clearing it ends the loop within about one select time-out of half a
// second.
std::atomic<bool> g_run{false};
DVR_MSG_HANDLE g_queue = nullptr;

// Wall-clock milliseconds, on the same base as the event timestamps behind m_pressedAt, so the two
// can be subtracted.
long long NowMs()
{
    struct timeval now {};
    board_gettimeofday(&now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

// Flags the engine stop as reported and asks for a silent restart on the shared instance, when
// there is one; the caller then posts DVR_EXIT.
void CameraUnplugged(const char* banner, const char* reason, const char* logText)
{
    std::printf("%s\n", banner);
    DvrSetLastError("%s", reason);
    if (g_pBbAppInst) {
        g_pBbAppInst->engineStopReported = 1;
        g_pBbAppInst->silentRestart = 1;
    }
    LogPut(logText);
}

void* ButtonTask(void*)
{
    // The tracker lives on the task's stack, so held-button state starts empty each time the task
    // starts.
    DvrButtonTracker tracker(g_queue);
    while (g_run.load()) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(g_fd, &set);
        struct timeval timeout {0, 500 * 1000};
        // Waits at most 500 ms so the loop can check g_run and time long presses with no input
        // arriving.
        int ready = board_select(g_fd + 1, &set, nullptr, nullptr, &timeout);
        if (ready < 0) {
            // EINTR retries; any other select error ends the task, and g_taskRunning stays set
            // until DVRDeInitButton joins it.
            if (errno == EINTR)
                continue;
            std::printf("DVRButtonTask key pad event select failed errno(%d)\n", errno);
            break;
        }
        if (ready > 0) {
            DvrInputEvent events[16];
            // Reads up to 16 events at once; bytes of an incomplete trailing event are dropped by
            // the division below.
            ssize_t got = board_read(g_fd, events, sizeof events);
            if (got < static_cast<ssize_t>(sizeof(DvrInputEvent))) {
                std::printf("DVRButtonTask key pad event read failed ret(%d)\n", static_cast<int>(got));
            } else {
                for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(DvrInputEvent)); ++i)
                    tracker.OnEvent(events[i]);
            }
        }
        // Runs every pass, input or not, so a long press is found within about 500 ms of its
        // limit.
        tracker.OnPass(NowMs());
    }
    return nullptr;
}

}  // namespace

void DvrButtonTracker::Pressed(int button, bool longPress)
{
    // button is 0 to 3, as OnEvent only passes that range.
    int action = longPress ? kLongAction[button] : kShortAction[button];
    if (!action) {
        std::printf("DVRButtonTask button %d %s press: no action\n", button + 1, longPress ? "long" : "short");
        return;
    }
    Post(action);
}

void DvrButtonTracker::Post(int id)
{
    // Actions go to the queue given at init as messages without data.
    DvrMsg message {id, nullptr, 0};
    DVRMessageSend(m_queue, &message);
}

void DvrButtonTracker::OnEvent(const DvrInputEvent& e)
{
    if (e.type == kEvSyn)
        return;
    if (e.type != kEvKey) {
        std::printf("Unknown: type %d, code %d, value %d\n", e.type, e.code, e.value);
        return;
    }
    if (e.code >= kKeyButton1 && e.code <= kKeyButton4) {
        int b = e.code - kKeyButton1;
        if (e.value == 1) {
            // Value 1 is a press, timed from the event's own timestamp; 0 is a release, and other
            // values such as auto-repeat 2 are ignored.
            m_pressedAt[b] = static_cast<long long>(e.seconds) * 1000 + e.microseconds / 1000;
            m_held[b] = true;
            m_longReported[b] = false;
        } else if (e.value == 0 && m_held[b]) {
            m_held[b] = false;
            if (!m_longReported[b])
                Pressed(b, false);
        }
        return;
    }
    switch (e.code) {
    case kKeyFrontCam:
        if (e.value == 1) {
            CameraUnplugged("######### Front Cam Error ##########", "Front Camera Unplugged", "Front Camera Disconnect");
            Post(DVR_EXIT);
        }
        return;
    case kKeyRearCam:
        if (e.value == 1) {
            CameraUnplugged("######### Rear Cam Error ##########", "Rear Camera Unplugged", "Rear Camera Disconnect");
            Post(DVR_EXIT);
        }
        return;
    case kKeyExtCam:
        // Value 2 reports motion only when the motion module is linked in; otherwise it does
        // nothing.
        if (e.value == 2 && DvrORBMotionDetected)
            DvrORBMotionDetected();
        else if (e.value == 3)
            std::printf("######### External Camera Reboot ##########\n");
        return;
    case kKeyVideoMode:
        std::printf("switch video mode %s v(%d)\n", e.value ? "PRESS" : "RELEASE", e.value);
        // Value 1 posts the TV cable as detected, 0 as removed.
        if (e.value == 1)
            Post(DVR_TVOUT_DETECTED);
        else if (e.value == 0)
            Post(DVR_TVOUT_REMOVED);
        return;
    case kKeyPower:
    case kKeyIgnored:
        return;
    default:
        std::printf("Unknown: type %d, code %d, value %d\n", e.type, e.code, e.value);
        return;
    }
}

void DvrButtonTracker::OnPass(long long nowMs)
{
    // Checks buttons in order and reports at most one long press per pass; others wait for the
    // next pass.
    for (int b = 0; b < 4; ++b) {
        if (!m_held[b] || m_longReported[b])
            continue;
        long long limit = b == 0 ? DVR_BUTTON_LONG_MS_1 : DVR_BUTTON_LONG_MS;
        // Once the held time reaches the limit (button 1 has its own), the long action is posted
        // while the button is still down and its release later posts nothing.
        if (nowMs - m_pressedAt[b] >= limit) {
            m_longReported[b] = true;
            Pressed(b, true);
            return;
        }
    }
}

int DVRInitButton(DVR_MSG_HANDLE queue)
{
    std::printf("DVR InitButton\n");
    // Noted with 1 before any check, also for a repeated call.
    DvrDeviceNote("DVRInitButton", 1);
    // A repeated init while the task runs keeps the first queue and returns 1.
    if (g_taskRunning)
        return 1;
    // Non-blocking, so a read after select cannot stall the task.
    g_fd = board_open(kInputDevice, O_RDONLY | O_NONBLOCK);
    if (g_fd < 0) {
        std::printf("DVRInitButton %s opennig failed cause(%d)\n", kInputDevice, errno);
        return 0;
    }
    g_queue = queue;
    // Set before the task starts; the task would otherwise leave its loop at once.
    g_run = true;
    int rc = DvrTaskStart(&g_task, ButtonTask, nullptr, 16 * 1024);
    if (rc != 0) {
        // On a failed start everything is undone, so a later init can try again.
        g_run = false;
        board_close(g_fd);
        g_fd = -1;
        return 0;
    }
    g_taskRunning = true;
    return 1;
}

void DVRDeInitButton()
{
    std::printf("DVR DeInitButton\n");
    DvrDeviceNote("DVRDeInitButton", 0);
    if (g_taskRunning) {
        g_run = false;
        // Waits for the task to end, within about 500 ms, before the descriptor it selects on is
        // closed.
        pthread_join(g_task, nullptr);
        g_taskRunning = false;
    }
    if (g_fd >= 0) {
        board_close(g_fd);
        g_fd = -1;
    }
    // Cleared only after the task that posts to it has stopped.
    g_queue = nullptr;
}
