// Signal handlers of the recorder (see dvr_signal.h).
#include "dvr_signal.h"

#include "app_blackbox.h"
#include "app_system.h"
#include "dvr_ipc.h"
#include "dvr_log.h"
#include "dvr_main.h"
#include "dvr_mcu.h"
#include "zvbb_msg.h"

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The order matters: Install's index and g_keptIgnored use the same positions, so entries 0 and 1
// get OnEndSignal and entries 2 and 3 get OnFaultSignal.
const int kSignals[] = {SIGINT, SIGTERM, SIGABRT, SIGSEGV};

DVR_MSG_HANDLE g_queue = nullptr;
bool g_keptIgnored[4];   // ignored when the daemon started: stays ignored
sem_t g_wake;
pthread_t g_poster;
bool g_posterRunning = false;
std::atomic<bool> g_posterStop{false};

// Async-signal-safe formatting of "<text> (<number>)".
std::size_t FormatWithNumber(char* out, std::size_t size, const char* text, int number)
{
    // Writes at most size - 1 characters plus the terminator and returns the count without the
    // terminator. Example: text "x" with number -15 gives "x (-15)". The magnitude is negated in
    // unsigned arithmetic, so INT_MIN formats too.
    std::size_t n = 0;
    for (const char* p = text; *p && n + 1 < size; ++p)
        out[n++] = *p;
    char digits[12];
    int count = 0;
    unsigned value = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && count < 11);
    for (const char* p = " ("; *p && n + 1 < size; ++p)
        out[n++] = *p;
    if (number < 0 && n + 1 < size)
        out[n++] = '-';
    while (count > 0 && n + 1 < size)
        out[n++] = digits[--count];
    if (n + 1 < size)
        out[n++] = ')';
    out[n] = '\0';
    return n;
}

void IgnoreAll()
{
    for (int signo : kSignals)
        std::signal(signo, SIG_IGN);
}

void OnEndSignal(int signo)
{
    const char* text = signo == SIGINT ? "received Interrupt signal" : "received Terminate signal";
    char line[64];
    // The buffer is passed one byte short so the newline added below always fits: at most 62
    // characters, then '\n' at index 62, and 63 bytes are written.
    std::size_t n = FormatWithNumber(line, sizeof line - 1, text, signo);
    // The same text, bounded, is the reason of the end.
    std::memcpy(dvr_last_error, line, n < std::size_t{DVR_LAST_ERROR_SIZE} ? n + 1 : std::size_t{DVR_LAST_ERROR_SIZE});
    // A text of 50 or more characters is copied without its terminator, so the last byte is set
    // here.
    dvr_last_error[DVR_LAST_ERROR_SIZE - 1] = '\0';
    line[n++] = '\n';
    ssize_t ignored = write(STDOUT_FILENO, line, n);
    (void)ignored;
    IgnoreAll();  // a second signal does nothing
    // sem_post may be called from a signal handler. The poster thread then sends DVR_SIGNAL, so
    // the main loop ends along its usual path.
    sem_post(&g_wake);
}

void OnFaultSignal(int signo)
{
    IgnoreAll();
    std::printf(signo == SIGABRT ? "received abort signal (%d)\n" : "received Segmentation violation signal (%d)\n",
        signo);
    std::printf("REBOOT.................\n");
    std::fflush(stdout);
    LogPut("Recording Error");
    if (BboxAppisStandAloneMode()) {
        McuCpuReset();
        DvrSystemReboot();
    } else {
        DVRIPCToUISendError(ZVBB_UI_REC_ERROR);
    }
    // std::exit runs the atexit handlers, so quit also reports the exit to bbui.
    std::exit(1);
}

// Posts DVR_SIGNAL for the handlers, outside signal context.
void* PosterTask(void*)
{
    for (;;) {
        // Any failed wait, such as one cut short by a signal, is retried.
        while (sem_wait(&g_wake) != 0) {
        }
        // The stop flag is checked after each wake, so the post from SignalUnRegister ends the
        // thread instead of sending a message.
        if (g_posterStop)
            return nullptr;
        DvrMsg message{DVR_SIGNAL, nullptr, 0};
        if (g_queue)
            DVRMessageSend(g_queue, &message);
    }
}

void Install(int index, void (*handler)(int))
{
    struct sigaction old {};
    sigaction(kSignals[index], nullptr, &old);
    // A signal that was already ignored keeps SIG_IGN, and its handler is never installed.
    g_keptIgnored[index] = old.sa_handler == SIG_IGN;
    if (g_keptIgnored[index])
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(kSignals[index], &action, nullptr);
}

}  // namespace

void SignalRegister(DVR_MSG_HANDLE queue)
{
    g_queue = queue;
    // The semaphore and thread are created once; a later call only swaps the queue and installs
    // the handlers again.
    if (!g_posterRunning) {
        sem_init(&g_wake, 0, 0);
        g_posterStop = false;
        g_posterRunning = pthread_create(&g_poster, nullptr, PosterTask, nullptr) == 0;
    }
    Install(0, OnEndSignal);
    Install(1, OnEndSignal);
    Install(2, OnFaultSignal);
    Install(3, OnFaultSignal);
}

void SignalUnRegister()
{
    // The handlers are disabled first, so no signal can post while the thread is being stopped.
    // The semaphore is destroyed only after the join.
    IgnoreAll();
    if (g_posterRunning) {
        g_posterStop = true;
        sem_post(&g_wake);
        pthread_join(g_poster, nullptr);
        sem_destroy(&g_wake);
        g_posterRunning = false;
    }
    g_queue = nullptr;
}
