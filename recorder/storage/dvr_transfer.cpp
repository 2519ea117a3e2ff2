// Sub-recording transfer (see dvr_transfer.h).
#include "dvr_transfer.h"

#include "board.h"
#include "board_root.h"
#include "dvr_fileman.h"
#include "dvr_message.h"
#include "fileman_names.h"
#include "zv_trace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Guards g_queue against a concurrent stop. Senders and the transfer thread copy or use the handle
// only while holding it.
std::mutex g_queueLock;
DVR_MSG_HANDLE g_queue = nullptr;
// The transfer thread loops while this is nonzero. FileManageStop-style shutdown is done by
// DVRTransferStop clearing it.
std::atomic<int> g_run {0};
pthread_t g_thread;
// True from a successful thread creation until the join, so the thread is created once per start.
bool g_threadSet = false;

bool SendAll(int socket, const char* data, std::size_t size)
{
    // Loops over partial sends. A send that returns 0 or a negative value ends the loop with
    // false.
    while (size > 0) {
        // MSG_NOSIGNAL: a peer that went away fails the send instead of
        // killing the recorder with SIGPIPE.
        ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void* TransferThread(void*)
{
    // The four bytes beyond the message size give a receive some spare room.
    unsigned char payload[DVR_TRANSFER_MSG_SIZE + 4];
    while (g_run.load()) {
        DvrMsg message {0, payload, DVR_TRANSFER_MSG_SIZE};
        DVR_MSG_HANDLE queue;
        {
            std::lock_guard<std::mutex> hold(g_queueLock);
            // Only the handle is copied under the lock. The receive then waits without holding it,
            // so DVRTransferQueueFile is never blocked by that wait.
            queue = g_queue;
        }
        // The 100 passed to the receive lets the loop re-check g_run regularly, so a stop's join
        // does not wait long.
        if (!queue || !DVRMessageReceive(queue, &message, 100))
            continue;
        if (message.size != DVR_TRANSFER_MSG_SIZE) {
            ZV_TRACE(ZV_TRACE_ERROR, "received message : invalid message size(%d) node(%d)\n", message.size,
                message.id);
            continue;
        }
        char path[DVR_TRANSFER_HEADER_SIZE + 1];
        // The path field is 256 NUL-padded bytes. The extra terminator covers a path that fills
        // all of them.
        std::memcpy(path, payload, DVR_TRANSFER_HEADER_SIZE);
        path[DVR_TRANSFER_HEADER_SIZE] = 0;
        std::int32_t size = 0;
        // The size is read with memcpy in host byte order, exactly as DVRTransferQueueFile wrote
        // it.
        std::memcpy(&size, payload + DVR_TRANSFER_HEADER_SIZE, sizeof size);
        if (size <= 0) {
            ZV_TRACE(ZV_TRACE_ERROR, "received message : invalid file size (%d)\n", size);
            continue;
        }
        ZV_TRACE(ZV_TRACE_INFO, "received message : file (%s) size (%d)\n", path, size);
        // The file is deleted only after a complete send. A failed transfer leaves it on the card.
        if (DVRTransfertoHost(path, size) == 0) {
            unlink(BoardPath(path).c_str());
            ZV_TRACE(ZV_TRACE_INFO, "deleted file (%s)\n", path);
        } else {
            ZV_TRACE(ZV_TRACE_ERROR, "transfer error (%s)\n", path);
        }
    }
    return nullptr;
}

}  // namespace

int DVRTransferStart()
{
    struct stat info {};
    if (stat(BoardPath(kSubRecFolder).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        ZV_TRACE(ZV_TRACE_INFO, "%s is not exist\n", kSubRecFolder);
        if (mkdir(BoardPath(kSubRecFolder).c_str(), 0775) != 0) {
            ZV_TRACE(ZV_TRACE_ERROR, "%s mkdir failed\n", kSubRecFolder);
            return -1;
        }
        ZV_TRACE(ZV_TRACE_INFO, "%s created\n", kSubRecFolder);
    }
    {
        std::lock_guard<std::mutex> hold(g_queueLock);
        if (!g_queue)
            g_queue = DVRMessageCreate(10, DVR_TRANSFER_MSG_SIZE);
        if (!g_queue)
            return -1;
    }
    // The run flag must be set before the thread starts, or its loop would end at once.
    g_run.store(1);
    if (!g_threadSet)
        g_threadSet = FileManCreateThread(&g_thread, TransferThread, nullptr, 8 * 1024);
    // A failed thread start undoes the queue, so DVRTransferQueueFile returns 0 afterwards.
    if (!g_threadSet) {
        g_run.store(0);
        std::lock_guard<std::mutex> hold(g_queueLock);
        DVRMessageDestroy(g_queue);
        g_queue = nullptr;
        return -1;
    }
    return 0;
}

void DVRTransferStop()
{
    g_run.store(0);
    if (g_threadSet) {
        // The thread sees the cleared flag after at most one receive wait. The queue is destroyed
        // only after the join, so the thread never uses a destroyed handle.
        pthread_join(g_thread, nullptr);
        g_threadSet = false;
    }
    std::lock_guard<std::mutex> hold(g_queueLock);
    if (g_queue) {
        DVRMessageDestroy(g_queue);
        g_queue = nullptr;
    }
}

int DVRTransferQueueFile(const char* path, int size)
{
    if (!path)
        return 0;
    unsigned char payload[DVR_TRANSFER_MSG_SIZE] = {};
    // Paths longer than 255 characters are cut off there. The zeroed buffer keeps the field
    // NUL-terminated.
    std::strncpy(reinterpret_cast<char*>(payload), path, DVR_TRANSFER_HEADER_SIZE - 1);
    std::int32_t value = size;
    std::memcpy(payload + DVR_TRANSFER_HEADER_SIZE, &value, sizeof value);
    DvrMsg message {0, payload, DVR_TRANSFER_MSG_SIZE};
    // The check and the send happen under one lock, so a stop cannot destroy the queue between
    // them.
    std::lock_guard<std::mutex> hold(g_queueLock);
    return g_queue && DVRMessageSend(g_queue, &message) ? 1 : 0;
}

int DVRTransfertoHost(const char* path, int size)
{
    if (!path || size <= 0)
        return -1;
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0)
        return -1;
    int fd = board_open(path, O_RDONLY);
    if (fd < 0) {
        close(sock);
        return -1;
    }
    // The file is read with a single board_read into size plus 100 bytes, so only what that one
    // read returned is sent.
    std::size_t capacity = static_cast<std::size_t>(size) + 100;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    ssize_t length = buffer ? board_read(fd, buffer, capacity) : -1;
    board_close(fd);
    bool ok = length > 0;
    if (ok) {
        // A host that stops answering must not hold the transfer (and the
        // recorder's stop) for the system's minutes-long default.
        struct timeval timeout {5, 0};
        setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in host {};
        host.sin_family = AF_INET;
        host.sin_port = htons(DVR_TRANSFER_PORT);
        ok = inet_pton(AF_INET, board_link_peer_address(), &host.sin_addr) == 1
            && connect(sock, reinterpret_cast<sockaddr*>(&host), sizeof host) == 0;
    }
    if (ok) {
        // The host first receives the path as a 256-byte NUL-padded header, then the file's bytes.
        char header[DVR_TRANSFER_HEADER_SIZE] = {};
        std::strncpy(header, path, sizeof header - 1);
        ok = SendAll(sock, header, sizeof header);
    }
    // For example, 1000000 bytes go out as chunks of 409600, 409600 and 180800, with a 1 ms pause
    // after each.
    for (ssize_t at = 0; ok && at < length;) {
        std::size_t chunk = static_cast<std::size_t>(length - at);
        if (chunk > DVR_TRANSFER_CHUNK)
            chunk = DVR_TRANSFER_CHUNK;
        ok = SendAll(sock, buffer + at, chunk);
        at += static_cast<ssize_t>(chunk);
        g_usleep(1000);
    }
    std::free(buffer);
    close(sock);
    // The result is 0 only when the read, the connect, the header and every chunk all succeeded.
    return ok ? 0 : -1;
}
