// A channel is a ring of ZVBB_IPC_QUEUE_DEPTH records in a POSIX
// shared-memory object named per board (board_objects.h), guarded by a
// process-shared robust mutex with a condition variable for the reader. The
// ring keeps its messages until they are read, so a message sent before the
// reader opened its handle waits for it. Kernel message queues were not used
// because their depth is capped by a system setting (10 by default), too
// shallow for bursts of log lines. A process that dies holding the lock
// leaves the ring consistent: a slot only becomes visible after it is whole.
//
// Blocks are plain POSIX shared-memory objects, also named per board.
#include "zvbbipc.h"

#include "board_objects.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr std::uint32_t kReady = 0x5A564243;  // written last by the creator

struct Ring {
    std::atomic<std::uint32_t> ready;
    pthread_mutex_t lock;
    pthread_cond_t notEmpty;
    std::uint32_t head;   // oldest message
    std::uint32_t count;  // messages waiting
    ZVBBIpcMsg slots[ZVBB_IPC_QUEUE_DEPTH];
};

struct Mapping {
    void* address = nullptr;
    std::size_t size = 0;
    ~Mapping()
    {
        if (address)
            munmap(address, size);
    }
    Ring* ring() const { return static_cast<Ring*>(address); }
};

// Handles are never reused, so a destroyed handle stays invalid for good.
// The shared_ptr keeps a mapping alive while a send or receive on another
// thread still uses it after its handle was destroyed.
std::mutex g_lock;
long g_nextHandle = 1;
std::map<long, std::shared_ptr<Mapping>> g_channels;
std::map<long, std::shared_ptr<Mapping>> g_blocks;

long AddHandle(std::map<long, std::shared_ptr<Mapping>>& table, std::shared_ptr<Mapping> mapping)
{
    std::lock_guard<std::mutex> hold(g_lock);
    long handle = g_nextHandle++;
    table[handle] = std::move(mapping);
    return handle;
}

std::shared_ptr<Mapping> Find(std::map<long, std::shared_ptr<Mapping>>& table, long handle)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = table.find(handle);
    return it == table.end() ? nullptr : it->second;
}

bool DropHandle(std::map<long, std::shared_ptr<Mapping>>& table, long handle)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return table.erase(handle) != 0;
}

// Opens (creating when absent) the shared object `name` of at least `size`
// bytes and maps it. `created` tells whether this call made it.
std::shared_ptr<Mapping> MapObject(const std::string& name, std::size_t size, bool* created)
{
    *created = false;
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        *created = true;
        BoardObjectCreated("shm", name);
    } else if (errno == EEXIST) {
        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return nullptr;
    struct stat st;
    bool ok = fstat(fd, &st) == 0
        && (static_cast<std::size_t>(st.st_size) >= size || ftruncate(fd, static_cast<off_t>(size)) == 0);
    void* address = ok ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    int saved = errno;
    close(fd);
    if (address == MAP_FAILED) {
        errno = saved;
        return nullptr;
    }
    auto mapping = std::make_shared<Mapping>();
    mapping->address = address;
    mapping->size = size;
    return mapping;
}

void InitRing(Ring* ring)
{
    pthread_mutexattr_t mutexAttr;
    pthread_mutexattr_init(&mutexAttr);
    pthread_mutexattr_setpshared(&mutexAttr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&mutexAttr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&ring->lock, &mutexAttr);
    pthread_mutexattr_destroy(&mutexAttr);
    pthread_condattr_t condAttr;
    pthread_condattr_init(&condAttr);
    pthread_condattr_setpshared(&condAttr, PTHREAD_PROCESS_SHARED);
    pthread_condattr_setclock(&condAttr, CLOCK_MONOTONIC);
    pthread_cond_init(&ring->notEmpty, &condAttr);
    pthread_condattr_destroy(&condAttr);
    ring->head = 0;
    ring->count = 0;
    ring->ready.store(kReady, std::memory_order_release);
}

bool WaitReady(Ring* ring)
{
    for (int tries = 0; tries < 200; ++tries) {
        if (ring->ready.load(std::memory_order_acquire) == kReady)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The ring stays consistent when a holder died, so its lock is taken over.
void Lock(Ring* ring)
{
    if (pthread_mutex_lock(&ring->lock) == EOWNERDEAD)
        pthread_mutex_consistent(&ring->lock);
}

timespec DeadlineAfter(int ms)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

}  // namespace

ZVBBIpcHandle ZVBBIpcCreate(int key)
{
    bool created = false;
    std::shared_ptr<Mapping> mapping = MapObject(BoardObjectName("ch", key), sizeof(Ring), &created);
    if (!mapping) {
        std::fprintf(stderr, "ZVBBIpcCreate: cannot open channel %X: %s\n", key, std::strerror(errno));
        return 0;
    }
    if (created)
        InitRing(mapping->ring());
    else if (!WaitReady(mapping->ring())) {
        std::fprintf(stderr, "ZVBBIpcCreate: channel %X was never made ready\n", key);
        return 0;
    }
    return AddHandle(g_channels, std::move(mapping));
}

int ZVBBIpcSend(ZVBBIpcHandle handle, const ZVBBIpcMsg* record, int flags)
{
    if (!record || flags != 0) {
        std::fprintf(stderr, "ZVBBIpcSend: %s\n", record ? "flags must be 0" : "null record");
        return 0;
    }
    if (record->length < 0 || record->length > ZVBB_MSG_DATA_MAX) {
        std::fprintf(stderr, "ZVBBIpcSend: data length %d outside 0..%d\n", record->length, ZVBB_MSG_DATA_MAX);
        return 0;
    }
    std::shared_ptr<Mapping> channel = Find(g_channels, handle);
    if (!channel) {
        std::fprintf(stderr, "ZVBBIpcSend: handle %ld is not open\n", handle);
        return 0;
    }
    Ring* ring = channel->ring();
    Lock(ring);
    bool accepted = ring->count < ZVBB_IPC_QUEUE_DEPTH;
    if (accepted) {
        ring->slots[(ring->head + ring->count) % ZVBB_IPC_QUEUE_DEPTH] = *record;
        ring->count++;
    }
    pthread_mutex_unlock(&ring->lock);
    // Waking the reader after the unlock spares it waiting for our lock.
    if (accepted)
        pthread_cond_signal(&ring->notEmpty);
    return accepted ? 1 : 0;
}

int ZVBBIpcRecv(ZVBBIpcHandle handle, ZVBBIpcMsg* record, int timeoutMs)
{
    if (!record) {
        std::fprintf(stderr, "ZVBBIpcRecv: null record\n");
        return 0;
    }
    std::shared_ptr<Mapping> channel = Find(g_channels, handle);
    if (!channel) {
        std::fprintf(stderr, "ZVBBIpcRecv: handle %ld is not open\n", handle);
        return 0;
    }
    Ring* ring = channel->ring();
    timespec deadline = DeadlineAfter(timeoutMs > 0 ? timeoutMs : 0);
    Lock(ring);
    while (ring->count == 0) {
        int rc = pthread_cond_timedwait(&ring->notEmpty, &ring->lock, &deadline);
        if (rc == EOWNERDEAD)
            pthread_mutex_consistent(&ring->lock);
        else if (rc == ETIMEDOUT)
            break;
    }
    bool got = ring->count > 0;
    if (got) {
        *record = ring->slots[ring->head];
        ring->head = (ring->head + 1) % ZVBB_IPC_QUEUE_DEPTH;
        ring->count--;
    }
    pthread_mutex_unlock(&ring->lock);
    return got ? 1 : 0;
}

int ZVBBIpcDestroy(ZVBBIpcHandle handle)
{
    if (!DropHandle(g_channels, handle)) {
        std::fprintf(stderr, "ZVBBIpcDestroy: handle %ld is not open\n", handle);
        return 0;
    }
    return 1;
}

ZVBBShmHandle ZVBBShmCreate(int key, std::size_t size, void** address)
{
    if (address)
        *address = nullptr;
    if (!address || size == 0) {
        std::fprintf(stderr, "ZVBBShmCreate: %s\n", address ? "size 0" : "null address");
        return 0;
    }
    bool created = false;
    std::shared_ptr<Mapping> block = MapObject(BoardObjectName("shm", key), size, &created);
    if (!block) {
        std::fprintf(stderr, "ZVBBShmCreate: cannot map block %X of %zu bytes: %s\n", key, size, std::strerror(errno));
        return 0;
    }
    *address = block->address;
    return AddHandle(g_blocks, std::move(block));
}

int ZVBBShmDestroy(ZVBBShmHandle handle)
{
    if (!DropHandle(g_blocks, handle)) {
        std::fprintf(stderr, "ZVBBShmDestroy: handle %ld is not open\n", handle);
        return 0;
    }
    return 1;
}

void ZVBBIpcRemoveAll()
{
    BoardObjectsRemoveAll();
}
