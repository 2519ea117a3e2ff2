// One-way latency and message rate of a 264-byte record between two
// processes: our channels next to a bare System V message queue measured in
// the same run. Latency is half a ping-pong round trip.
#include "zvbbipc.h"

#include "temp_board.h"

#include <benchmark/benchmark.h>

#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <sched.h>

namespace {

// kPing carries messages from the benchmark to the peer, kPong carries them back, and id kStop
// tells the peer to exit.
constexpr int kPing = 0xA000;
constexpr int kPong = 0xA003;
constexpr int kStop = -1;

// --- our channels -----------------------------------------------------------

struct ChannelPair {
    zvtest::TempBoardRoot root;
    pid_t peer = -1;
    // The parent sends on kPing and receives on kPong. The child opens the same two keys with the
    // roles swapped.
    ZVBBIpcHandle out = 0;
    ZVBBIpcHandle in = 0;
    ~ChannelPair()
    {
        ZVBBIpcMsg stop{};
        stop.id = kStop;
        // In the rate benchmark the channel can still be full of unread messages when the loop
        // ends, so the stop message has to wait behind them. waitpid then reaps the child before
        // the channels are removed.
        while (!ZVBBIpcSend(out, &stop, 0))
            sched_yield();
        waitpid(peer, nullptr, 0);
        ZVBBIpcDestroy(out);
        ZVBBIpcDestroy(in);
        ZVBBIpcRemoveAll();
    }
};

void SendBlocking(ZVBBIpcHandle h, const ZVBBIpcMsg& msg)
{
    while (!ZVBBIpcSend(h, &msg, 0))
        sched_yield();  // a full channel refuses at once; the reader drains it
}

// The peer answers every message on kPing (echo) or just drains (sink).
void StartChannelPeer(ChannelPair& pair, bool echo)
{
    // Both channels exist before fork, so the child's handles on the same keys attach to the
    // channels the parent made.
    pair.out = ZVBBIpcCreate(kPing);
    pair.in = ZVBBIpcCreate(kPong);
    pair.peer = fork();
    // The child never returns: it loops until kStop and leaves through _exit, so it does not run
    // the benchmark's destructors.
    if (pair.peer == 0) {
        ZVBBIpcHandle in = ZVBBIpcCreate(kPing);
        ZVBBIpcHandle out = ZVBBIpcCreate(kPong);
        ZVBBIpcMsg msg;
        for (;;) {
            // A receive that times out after 100 simply loops again.
            if (!ZVBBIpcRecv(in, &msg, 100))
                continue;
            if (msg.id == kStop)
                _exit(0);
            if (echo)
                SendBlocking(out, msg);
        }
    }
}

void BM_ChannelLatency(benchmark::State& state)
{
    ChannelPair pair;
    StartChannelPeer(pair, true);
    ZVBBIpcMsg msg{};
    msg.id = 1;
    msg.length = 256;
    for (auto _ : state) {
        SendBlocking(pair.out, msg);
        // Spins until the echo arrives. msg is overwritten with the reply, which the peer sent
        // back unchanged, so the next send carries the same record.
        while (!ZVBBIpcRecv(pair.in, &msg, 100)) {
        }
    }
    // kIsRate divides the count by the elapsed time and kInvert flips it into seconds per one-way
    // trip. For example, 10,000 round trips in 0.2 s give 100,000 trips/s, so 10 µs one way.
    state.counters["one_way_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The peer works in another process, so wall time is measured rather than this process's CPU.
BENCHMARK(BM_ChannelLatency)->UseRealTime();

void BM_ChannelRate(benchmark::State& state)
{
    ChannelPair pair;
    // The peer only drains here, so just the sends are timed.
    StartChannelPeer(pair, false);
    ZVBBIpcMsg msg{};
    msg.id = 2;
    msg.length = 256;
    for (auto _ : state)
        SendBlocking(pair.out, msg);
    state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChannelRate)->UseRealTime();

// --- bare System V queues -----------------------------------------------------

struct SysvMessage {
    // msgsnd and msgrcv need a leading long type. It is set to 1, and msgrcv with type 0 takes the
    // first message whatever its type.
    long type;
    ZVBBIpcMsg record;
};

struct SysvPair {
    // Private queues are made when the pair is constructed, before fork, so the child inherits
    // their ids.
    int ping = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    int pong = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    pid_t peer = -1;
    ~SysvPair()
    {
        SysvMessage stop{1, {}};
        stop.record.id = kStop;
        // The sizes passed exclude the long type, as msgsnd requires. The stop send blocks until
        // there is room in the queue.
        msgsnd(ping, &stop, sizeof stop.record, 0);
        waitpid(peer, nullptr, 0);
        msgctl(ping, IPC_RMID, nullptr);
        msgctl(pong, IPC_RMID, nullptr);
    }
};

void StartSysvPeer(SysvPair& pair, bool echo)
{
    pair.peer = fork();
    if (pair.peer == 0) {
        SysvMessage msg;
        for (;;) {
            // A blocking receive; if it fails, the child exits with 1.
            if (msgrcv(pair.ping, &msg, sizeof msg.record, 0, 0) < 0)
                _exit(1);
            if (msg.record.id == kStop)
                _exit(0);
            if (echo)
                msgsnd(pair.pong, &msg, sizeof msg.record, 0);
        }
    }
}

void BM_SysvLatency(benchmark::State& state)
{
    SysvPair pair;
    StartSysvPeer(pair, true);
    SysvMessage msg{1, {}};
    msg.record.id = 1;
    for (auto _ : state) {
        // A blocking send and receive, unlike the rate benchmark's IPC_NOWAIT retry.
        msgsnd(pair.ping, &msg, sizeof msg.record, 0);
        msgrcv(pair.pong, &msg, sizeof msg.record, 0, 0);
    }
    state.counters["one_way_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SysvLatency)->UseRealTime();

void BM_SysvRate(benchmark::State& state)
{
    SysvPair pair;
    StartSysvPeer(pair, false);
    SysvMessage msg{1, {}};
    msg.record.id = 2;
    // Same policy as our channel's callers: a full queue refuses the send
    // at once and the sender tries again.
    for (auto _ : state)
        while (msgsnd(pair.ping, &msg, sizeof msg.record, IPC_NOWAIT) != 0)
            sched_yield();
    state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SysvRate)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
