// The keypad thread: camera-unplug and TV-out keys.
#include "keypad.h"
#include "util.h"

#include "program_ports.h"
#include "service_wiring.h"

#include "board.h"

#include <fcntl.h>
#include <sys/select.h>

#include <cstdio>

namespace {

// CtrlDvr statuses of the TV output.
enum { kDvrTvOutDetected = 10, kDvrTvOutRemoved = 11 };

}  // namespace

int KeypadService::Start(const char* device)
{
    // A second Start while the thread runs does nothing and reports success.
    if (m_threadStarted)
        return 1;
    m_fd = board_open(device, O_RDWR);
    if (m_fd < 0) {
        std::fprintf(stderr, "%s: Can't open key device!\n", "KeypadInit");
        return 0;
    }
    m_run = true;
    auto body = [](void* self) -> void* {
        static_cast<KeypadService*>(self)->Run();
        return nullptr;
    };
    // The thread gets a 128 KiB stack and runs Run on this object. Stop, also called by the
    // destructor, joins the thread before the descriptor is closed.
    if (!UtilStartThread(&m_thread, 0x20000, body, this)) {
        std::fprintf(stderr, "%s: Can't create keypad thread!\n", "KeypadInit");
        m_run = false;
        board_close(m_fd);
        m_fd = -1;
        return 0;
    }
    m_threadStarted = true;
    return 1;
}

void KeypadService::Stop()
{
    // It returns at once when not started, so the destructor's call after KeypadExit does nothing.
    if (!m_threadStarted)
        return;
    m_run = false;
    // Run notices m_run within its one-second select timeout, so the join can take up to about a
    // second.
    pthread_join(m_thread, nullptr);
    m_threadStarted = false;
    board_close(m_fd);
    m_fd = -1;
}

void KeypadService::Run()
{
    while (m_run) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_fd, &readable);
        struct timeval wait {1, 0};
        // On a timeout or error the loop goes round to check m_run again.
        if (board_select(m_fd + 1, &readable, nullptr, nullptr, &wait) <= 0)
            continue;
        InputRecord records[64];  // 1024 bytes
        ssize_t got = board_read(m_fd, records, sizeof records);
        // A read shorter than one record is dropped. A trailing partial record is dropped by the
        // division below.
        if (got < static_cast<ssize_t>(sizeof(InputRecord)))
            continue;
        Process(records, static_cast<int>(got / static_cast<ssize_t>(sizeof(InputRecord))));
    }
}

void KeypadService::Process(const InputRecord* records, int count)
{
    if (!m_ports.app)
        return;  // no settings store: nothing to restart with
    RecorderControl& recorder = m_ports.Recorder();
    for (int i = 0; i < count; ++i) {
        const InputRecord& r = records[i];
        if (r.type != INPUT_EV_KEY)
            continue;
        switch (r.code) {
        case INPUT_KEY_TV_OUT:
            // 1 cable in, 0 cable out; a repeat (2) tells nothing new.
            if (r.value == 1 || r.value == 0)
                recorder.CtrlDvr(r.value ? kDvrTvOutDetected : kDvrTvOutRemoved, nullptr);
            break;
        case INPUT_KEY_REAR_CAMERA_GONE:
            // Only a non-zero value, a press or repeat, acts; a release is ignored.
            if (!r.value)
                break;
            // Only the rear case clears rearCamera. Both cases set engineStopReported and
            // silentRestart before calling RestartDvr.
            m_ports.devices->LogPut("Rear Camera Disconnect");
            m_ports.app->rearCamera = 0;
            m_ports.app->engineStopReported = 1;
            m_ports.app->silentRestart = 1;
            recorder.RestartDvr();
            break;
        case INPUT_KEY_FRONT_CAMERA_GONE:
            if (!r.value)
                break;
            m_ports.devices->LogPut("Front Camera Disconnect");
            m_ports.app->engineStopReported = 1;
            m_ports.app->silentRestart = 1;
            recorder.RestartDvr();
            break;
        default:
            break;
        }
    }
}

namespace {

KeypadService& ProgramKeypad()
{
    // The service is built on first use and shared by KeypadInit and KeypadExit. C++ runs this
    // first construction once, even if two threads call at the same time.
    static KeypadService service(UiServicePorts());
    return service;
}

}  // namespace

int KeypadInit()
{
    // The program ports are wired before ProgramKeypad first builds the service over
    // UiServicePorts().
    UiServicesUseProgramPorts();
    return ProgramKeypad().Start();
}

int KeypadExit()
{
    ProgramKeypad().Stop();
    return 1;
}
