// The server's event queue and timers. Posting threads and the fetching
// main thread meet here under `Queue::lock`; a signal handler only sets an
// atomic flag and writes to the wake-up descriptor.
#include "nx_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

// Holds events filled through GsAllocEvent until GrPostEventDone moves them into the queue; the
// queue owns the one instance, reached through TheClient.
struct GR_CLIENT {
    std::deque<GR_EVENT> allocated;  // filled by a poster, not yet handed over
};

namespace nx {

namespace {

// Caps both the delivered queue and the client's list of filled events; past it, PushLocked drops
// and GsAllocEvent returns null.
constexpr size_t kMaxQueued = 1024;
// Only periodic timers are held to this floor; a one-shot timer may have any delay, zero included.
constexpr unsigned kMinPeriodicMs = 50;

// `due` is an absolute time in milliseconds on the queue's clock; a stopped timer, or a one-shot
// that has fired, keeps its entry with `running` false until destroyed.
struct Timer {
    GR_WINDOW_ID wid = 0;
    unsigned periodMs = 0;
    bool periodic = false;
    bool running = false;
    std::uint64_t due = 0;
};

std::uint64_t RealClock()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // E.g. 5 s and 250000000 ns give 5250 ms.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

struct Queue {
    std::mutex lock;
    std::deque<GR_EVENT> events;
    std::map<GR_TIMER_ID, Timer> timers;
    GR_TIMER_ID nextTimer = 1;
    // Read anew on each use, so GsSetClock can swap the time source without the lock.
    std::atomic<std::uint64_t (*)()> clock {RealClock};
    std::atomic<bool> quitPending {false};
    // Each write adds to the eventfd counter and one read clears it, so several wake-ups before a
    // fetch collapse into one.
    int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // A run of drops prints one line; the next successful push arms it again.
    bool droppedReported = false;
    GR_CLIENT client;
};

Queue& TheQueue()
{
    static Queue queue;
    return queue;
}

// Makes a poll in GrGetNextEvent return so it rechecks the queue; the callers here write after
// releasing the lock.
void Wake()
{
    std::uint64_t one = 1;
    ssize_t ignored = write(TheQueue().wakeFd, &one, sizeof one);
    (void)ignored;
}

// Caller holds `q.lock`. When full, the new event is the one discarded; queued ones stay.
void PushLocked(Queue& q, const GR_EVENT& event)
{
    if (q.events.size() >= kMaxQueued) {
        if (!q.droppedReported)
            std::fprintf(stderr, "nanox: event queue full, events dropped\n");
        q.droppedReported = true;
        return;
    }
    q.droppedReported = false;
    q.events.push_back(event);
}

// Takes the next event if one is there: a quit request, a queued event or
// an expired timer. Otherwise tells how long until the next timer (-1: none).
bool TakeLocked(Queue& q, GR_EVENT* event, int* waitMs)
{
    // A quit request comes before any queued event, and exchange clears it, so each request yields
    // one quit event.
    if (q.quitPending.exchange(false)) {
        *event = GR_EVENT {};
        event->type = GR_EVENT_TYPE_QUIT;
        event->general.wid = GR_ROOT_WINDOW_ID;
        return true;
    }
    if (!q.events.empty()) {
        *event = q.events.front();
        q.events.pop_front();
        return true;
    }
    std::uint64_t now = q.clock.load()();
    Timer* first = nullptr;
    GR_TIMER_ID firstId = 0;
    // On equal due times the lower id wins: the map iterates in id order and the test is strict.
    for (auto& [id, timer] : q.timers)
        if (timer.running && (!first || timer.due < first->due)) {
            first = &timer;
            firstId = id;
        }
    if (!first) {
        *waitMs = -1;
        return false;
    }
    // E.g. due 1500 at now 1000 gives a 500 ms wait; anything over a minute is cut to 60000, so
    // the poll still wakes then.
    if (first->due > now) {
        std::uint64_t left = first->due - now;
        *waitMs = left > 60000 ? 60000 : static_cast<int>(left);
        return false;
    }
    *event = GR_EVENT {};
    event->timer.type = GR_EVENT_TYPE_TIMER;
    event->timer.wid = first->wid;
    event->timer.tid = firstId;
    // Period 100, due 1000, fetched at 1050: next due 1100. Fetched at 1250 instead: 1100 is past,
    // so due becomes 1350.
    if (first->periodic) {
        first->due += first->periodMs;
        if (first->due <= now)
            first->due = now + first->periodMs;  // a late fetch skips, never bursts
    } else {
        first->running = false;
    }
    return true;
}

}  // namespace

void QueueEvent(const GR_EVENT& event)
{
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> hold(q.lock);
        PushLocked(q, event);
    }
    Wake();
}

// Queued events naming the window are dropped too, so none is fetched for it afterwards; events
// still in the client's list are not touched.
void ForgetWindowTimers(GR_WINDOW_ID wid)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> hold(q.lock);
    for (auto it = q.timers.begin(); it != q.timers.end();)
        it = it->second.wid == wid ? q.timers.erase(it) : std::next(it);
    for (auto it = q.events.begin(); it != q.events.end();)
        it = it->general.wid == wid ? q.events.erase(it) : std::next(it);
}

void ResetEvents()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> hold(q.lock);
    q.events.clear();
    q.timers.clear();
    q.client.allocated.clear();
    q.quitPending = false;
}

GR_CLIENT* TheClient()
{
    return &TheQueue().client;
}

}  // namespace nx

using namespace nx;

// The lock is released before poll so posters can push meanwhile; the timeout is the time to the
// next timer (-1 waits without limit), and the read clears the wake-up counter before the loop
// tries again.
void GrGetNextEvent(GR_EVENT* event)
{
    Queue& q = TheQueue();
    for (;;) {
        int waitMs = -1;
        {
            std::lock_guard<std::mutex> hold(q.lock);
            if (TakeLocked(q, event, &waitMs))
                return;
        }
        pollfd wake {q.wakeFd, POLLIN, 0};
        if (poll(&wake, 1, waitMs) > 0) {
            std::uint64_t count = 0;
            ssize_t ignored = read(q.wakeFd, &count, sizeof count);
            (void)ignored;
        }
    }
}

// Never waits: the delay TakeLocked reports is ignored, and an all-zero event is returned when
// nothing is ready.
void GrCheckNextEvent(GR_EVENT* event)
{
    Queue& q = TheQueue();
    int waitMs = 0;
    std::lock_guard<std::mutex> hold(q.lock);
    if (!TakeLocked(q, event, &waitMs))
        *event = GR_EVENT {};
}

// Returns a pointer into the deque; adding at the end keeps earlier elements' addresses valid.
GR_EVENT* GsAllocEvent(GR_CLIENT* client)
{
    if (!client || client->allocated.size() >= kMaxQueued)
        return nullptr;
    client->allocated.emplace_back();
    return &client->allocated.back();
}

void GrPostEventDone()
{
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> hold(q.lock);
        for (const GR_EVENT& event : q.client.allocated)
            PushLocked(q, event);
        q.client.allocated.clear();
    }
    Wake();
}

void GsPostQuitFromSignal()
{
    TheQueue().quitPending = true;
    Wake();
}

// Returns 0 on failure; ids start at 1, so 0 never names a timer. The Wake lets a fetch sleeping
// on a longer timeout recompute it.
GR_TIMER_ID GrCreateTimer(GR_WINDOW_ID wid, unsigned milliseconds, GR_BOOL periodic)
{
    if (!FindWindow("GrCreateTimer", wid))
        return 0;
    if (periodic && milliseconds < kMinPeriodicMs) {
        ReportError("GrCreateTimer", GR_ERROR_BAD_TIMER, milliseconds);
        return 0;
    }
    Queue& q = TheQueue();
    GR_TIMER_ID id;
    {
        std::lock_guard<std::mutex> hold(q.lock);
        id = q.nextTimer++;
        Timer& t = q.timers[id];
        t.wid = wid;
        t.periodMs = milliseconds;
        t.periodic = periodic != 0;
        t.running = true;
        t.due = q.clock.load()() + milliseconds;
    }
    Wake();
    return id;
}

// Restarts the timer from now even if stopped or fired; for a periodic timer the new delay also
// becomes its period and must meet the floor.
void GrSetTimerTime(GR_TIMER_ID tid, unsigned milliseconds)
{
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> hold(q.lock);
        auto it = q.timers.find(tid);
        if (it == q.timers.end() || (it->second.periodic && milliseconds < kMinPeriodicMs)) {
            ReportError("GrSetTimerTime", GR_ERROR_BAD_TIMER, tid);
            return;
        }
        it->second.periodMs = milliseconds;
        it->second.running = true;
        it->second.due = q.clock.load()() + milliseconds;
    }
    Wake();
}

void GrStopTimer(GR_TIMER_ID tid)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> hold(q.lock);
    auto it = q.timers.find(tid);
    if (it == q.timers.end())
        ReportError("GrStopTimer", GR_ERROR_BAD_TIMER, tid);
    else
        it->second.running = false;
}

void GrDestroyTimer(GR_TIMER_ID tid)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> hold(q.lock);
    if (!q.timers.erase(tid))
        ReportError("GrDestroyTimer", GR_ERROR_BAD_TIMER, tid);
}

void GsSetClock(std::uint64_t (*nowMs)())
{
    // A null pointer restores the monotonic clock; existing due times keep their values.
    TheQueue().clock = nowMs ? nowMs : RealClock;
}
