// Channels are POSIX message queues and blocks are POSIX shared memory, both
// named per board (board_objects.h). A queue keeps its messages until they
// are read, so a message sent before the reader opened its handle waits.
#include "zvbbipc.h"

#include "board_objects.h"

#include <fcntl.h>
#include <mqueue.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct Channel {
    mqd_t queue = static_cast<mqd_t>(-1);
    ~Channel()
    {
        if (queue != static_cast<mqd_t>(-1))
            mq_close(queue);
    }
};

struct Block {
    void* address = nullptr;
    std::size_t size = 0;
    ~Block()
    {
        if (address)
            munmap(address, size);
    }
};

// Handles are never reused, so a destroyed handle stays invalid for good.
// The shared_ptr keeps a channel open while a send or receive on another
// thread still uses it after its handle was destroyed.
std::mutex g_lock;
long g_nextHandle = 1;
std::map<long, std::shared_ptr<Channel>> g_channels;
std::map<long, std::shared_ptr<Block>> g_blocks;

long SystemQueueDepthLimit()
{
    long limit = 10;
    if (FILE* f = std::fopen("/proc/sys/fs/mqueue/msg_max", "r")) {
        if (std::fscanf(f, "%ld", &limit) != 1)
            limit = 10;
        std::fclose(f);
    }
    return limit;
}

mqd_t OpenQueue(const std::string& name)
{
    mq_attr attr{};
    attr.mq_maxmsg = ZVBB_IPC_QUEUE_DEPTH;
    attr.mq_msgsize = sizeof(ZVBBIpcMsg);
    mqd_t q = mq_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600, &attr);
    if (q == static_cast<mqd_t>(-1) && errno == EINVAL) {
        // Without the right to exceed the system's depth limit, use the limit.
        attr.mq_maxmsg = std::min<long>(ZVBB_IPC_QUEUE_DEPTH, SystemQueueDepthLimit());
        q = mq_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600, &attr);
    }
    if (q != static_cast<mqd_t>(-1)) {
        BoardObjectCreated("mq", name);
        return q;
    }
    if (errno == EEXIST)
        q = mq_open(name.c_str(), O_RDWR | O_CLOEXEC);
    return q;
}

std::shared_ptr<Channel> FindChannel(ZVBBIpcHandle handle)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_channels.find(handle);
    return it == g_channels.end() ? nullptr : it->second;
}

timespec DeadlineAfter(int ms)
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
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
    std::string name = BoardObjectName("mq", key);
    auto channel = std::make_shared<Channel>();
    channel->queue = OpenQueue(name);
    if (channel->queue == static_cast<mqd_t>(-1)) {
        std::fprintf(stderr, "ZVBBIpcCreate: cannot open channel %X: %s\n", key, std::strerror(errno));
        return 0;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    long handle = g_nextHandle++;
    g_channels[handle] = std::move(channel);
    return handle;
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
    std::shared_ptr<Channel> channel = FindChannel(handle);
    if (!channel) {
        std::fprintf(stderr, "ZVBBIpcSend: handle %ld is not open\n", handle);
        return 0;
    }
    // A deadline already past makes a full queue fail at once instead of
    // blocking the sender.
    const timespec past{0, 0};
    int rc;
    do {
        rc = mq_timedsend(channel->queue, reinterpret_cast<const char*>(record), sizeof *record, 0, &past);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 1 : 0;
}

int ZVBBIpcRecv(ZVBBIpcHandle handle, ZVBBIpcMsg* record, int timeoutMs)
{
    if (!record) {
        std::fprintf(stderr, "ZVBBIpcRecv: null record\n");
        return 0;
    }
    std::shared_ptr<Channel> channel = FindChannel(handle);
    if (!channel) {
        std::fprintf(stderr, "ZVBBIpcRecv: handle %ld is not open\n", handle);
        return 0;
    }
    timespec deadline = DeadlineAfter(timeoutMs > 0 ? timeoutMs : 0);
    ZVBBIpcMsg incoming;
    ssize_t got;
    do {
        got = mq_timedreceive(channel->queue, reinterpret_cast<char*>(&incoming), sizeof incoming, nullptr, &deadline);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof incoming))
        return 0;
    *record = incoming;
    return 1;
}

int ZVBBIpcDestroy(ZVBBIpcHandle handle)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_channels.erase(handle) == 0) {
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
    std::string name = BoardObjectName("shm", key);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        BoardObjectCreated("shm", name);
    else if (errno == EEXIST)
        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "ZVBBShmCreate: cannot open block %X: %s\n", key, std::strerror(errno));
        return 0;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0
        && (static_cast<std::size_t>(st.st_size) >= size || ftruncate(fd, static_cast<off_t>(size)) == 0);
    void* mapped = ok ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (mapped == MAP_FAILED) {
        std::fprintf(stderr, "ZVBBShmCreate: cannot map block %X of %zu bytes\n", key, size);
        return 0;
    }
    auto block = std::make_shared<Block>();
    block->address = mapped;
    block->size = size;
    std::lock_guard<std::mutex> hold(g_lock);
    long handle = g_nextHandle++;
    g_blocks[handle] = std::move(block);
    *address = mapped;
    return handle;
}

int ZVBBShmDestroy(ZVBBShmHandle handle)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_blocks.erase(handle) == 0) {
        std::fprintf(stderr, "ZVBBShmDestroy: handle %ld is not open\n", handle);
        return 0;
    }
    return 1;
}

void ZVBBIpcRemoveAll()
{
    BoardObjectsRemoveAll();
}
