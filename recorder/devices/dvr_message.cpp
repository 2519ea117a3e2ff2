// The internal message queue: a fixed pool of nodes and one data block, a
// free list and a pending list under a pthread lock, and a GLib asynchronous queue
// that wakes the receiver once per message.
#include "dvr_message.h"

#include <glib.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>

namespace {

// One preallocated message slot. `data` is fixed at create time and never reassigned; `id` and
// `size` are rewritten by each send.
struct Node {
    std::int32_t id;
    void* data;  // this node's slice of the data block
    std::int32_t size;
};

}  // namespace

// Each node sits in either `freeNodes` or `pending`, or is briefly held by a sender or receiver
// under the lock. A token is pushed only after its node is pending, so a receiver holding a token
// normally finds a node waiting.
struct DvrMessageQueue {
    pthread_mutex_t lock;  // a pthread lock, so thread checkers see it
    GAsyncQueue* wake;   // one token (the queue itself) per pending message
    GQueue* freeNodes;
    GQueue* pending;
    unsigned char* block;
    Node* nodes;
    int count;
    int maxSize;
};

// Cleanup also accepts a queue that is only partly built: null members are skipped, and g_free
// ignores null. The mutex has always been initialised by the time this is reached.
static void FreeQueue(DvrMessageQueue* q)
{
    if (q->wake)
        g_async_queue_unref(q->wake);
    if (q->freeNodes)
        g_queue_free(q->freeNodes);
    if (q->pending)
        g_queue_free(q->pending);
    g_free(q->block);
    g_free(q->nodes);
    pthread_mutex_destroy(&q->lock);
    g_free(q);
}

DVR_MSG_HANDLE DVRMessageCreate(int count, int size)
{
    // A size of 0 is allowed and gives messages that carry only an id.
    if (count <= 0 || size < 0) {
        std::printf("DVRMessageCreate data malloc failed maxmsgcount(%d) maxsize(%d)\n", count, size);
        return nullptr;
    }
    auto* q = static_cast<DvrMessageQueue*>(g_try_malloc0(sizeof(DvrMessageQueue)));
    if (!q) {
        std::printf("DVRMessageCreate malloc failed\n");
        return nullptr;
    }
    if (pthread_mutex_init(&q->lock, nullptr) != 0) {
        std::printf("DVRMessageCreate mutex create failed\n");
        g_free(q);
        return nullptr;
    }
    q->count = count;
    q->maxSize = size;
    q->wake = g_async_queue_new();
    if (!q->wake) {
        std::printf("DVRMessageCreate async queue create failed\n");
        FreeQueue(q);
        return nullptr;
    }
    q->freeNodes = g_queue_new();
    if (!q->freeNodes) {
        std::printf("DVRMessageCreate free queue create failed\n");
        FreeQueue(q);
        return nullptr;
    }
    q->pending = g_queue_new();
    if (!q->pending) {
        std::printf("DVRMessageCreate pend queue create failed\n");
        FreeQueue(q);
        return nullptr;
    }
    // The multiplication is done in gsize. For example, 32 messages of 256 bytes take 8192 bytes.
    // A size of 0 still allocates one byte per message, so the allocation request is never for
    // zero bytes.
    q->block = static_cast<unsigned char*>(g_try_malloc0(static_cast<gsize>(count) * (size > 0 ? size : 1)));
    if (!q->block) {
        std::printf("DVRMessageCreate data malloc failed maxmsgcount(%d) maxsize(%d)\n", count, size);
        FreeQueue(q);
        return nullptr;
    }
    q->nodes = static_cast<Node*>(g_try_malloc0(sizeof(Node) * count));
    if (!q->nodes) {
        std::printf("DVRMessageCreate node malloc failed maxmsgcount(%d) nodesize(%d)\n", count,
            static_cast<int>(sizeof(Node)));
        FreeQueue(q);
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        // Node i owns bytes i*size up to (i+1)*size of the block; with size 256, node 3 starts at
        // byte 768. With size 0, every node points at the start of the block and no bytes are ever
        // copied.
        q->nodes[i].data = q->block + static_cast<gsize>(i) * size;
        g_queue_push_tail(q->freeNodes, &q->nodes[i]);
    }
    return q;
}

int DVRMessageSend(DVR_MSG_HANDLE q, const DvrMsg* message)
{
    if (!q) {
        std::printf("DVRMessageSend invalid msg handle\n");
        return 0;
    }
    // A size of 0 is valid with null data.
    if (!message || message->size < 0 || (message->size > 0 && !message->data)) {
        std::printf("DVRMessageSend invalid arguments data(0x%p)\n", message ? message->data : nullptr);
        return 0;
    }
    // The size check needs no lock, because maxSize is fixed at create time.
    if (message->size > q->maxSize) {
        std::printf("DVRMessageSend data size is too big max(%d) cur(%d)\n", q->maxSize, message->size);
        return 0;
    }
    pthread_mutex_lock(&q->lock);
    // An empty free list means the queue is full, and the send fails at once instead of waiting.
    auto* node = static_cast<Node*>(g_queue_pop_head(q->freeNodes));
    if (!node) {
        pthread_mutex_unlock(&q->lock);
        std::printf("DVRMessageSend msg queue full\n");
        return 0;
    }
    node->id = message->id;
    node->size = message->size;
    if (message->size > 0)
        std::memcpy(node->data, message->data, message->size);
    g_queue_push_tail(q->pending, node);
    // The token is pushed under the lock so that tokens and pending nodes
    // stay in step for any receiver.
    g_async_queue_push(q->wake, q);
    pthread_mutex_unlock(&q->lock);
    return 1;
}

int DVRMessageReceive(DVR_MSG_HANDLE q, DvrMsg* message, int timeoutMs)
{
    if (!q) {
        std::printf("DVRMessageReceive invalid msg handle\n");
        return 0;
    }
    if (!message || message->size < 0 || (message->size > 0 && !message->data)) {
        std::printf("DVRMessageReceive invalid arguments data(%p))\n", message ? message->data : nullptr);
        return 0;
    }
    // A negative time-out waits forever. Otherwise the milliseconds become microseconds for GLib,
    // so 50 ms is 50000.
    void* token = timeoutMs < 0
        ? g_async_queue_pop(q->wake)
        : g_async_queue_timeout_pop(q->wake, static_cast<guint64>(timeoutMs) * 1000);
    if (!token)
        return 0;  // time-out
    // Sends only ever push the queue itself as the token, so any other value is reported and the
    // call returns 0.
    if (token != q) {
        if (timeoutMs >= 0)
            std::printf("DVRMessageReceive timeout(%d) not matched async queue(%p) with queue(%p)\n", timeoutMs,
                token, static_cast<void*>(q));
        else
            std::printf("DVRMessageReceive not matched async queue(%p) with queue(%p)\n", token,
                static_cast<void*>(q));
        return 0;
    }
    pthread_mutex_lock(&q->lock);
    auto* node = static_cast<Node*>(g_queue_pop_head(q->pending));
    // A token with no pending node gives 0 and changes nothing.
    if (!node) {
        pthread_mutex_unlock(&q->lock);
        return 0;
    }
    int result = 1;
    // On entry, message->size is the caller's buffer capacity. On success it is overwritten with
    // the message's actual size.
    if (node->size > message->size) {
        // Dropped rather than kept: its wake-up token is used up, and keeping
        // the node would shrink the queue for good.
        if (timeoutMs >= 0)
            std::printf("DVRMessageReceive timeout(%d) invalid size(%d) datasize(%d)\n", timeoutMs, message->size,
                node->size);
        else
            std::printf("DVRMessageReceive invalid size(%d) datasize(%d)\n", message->size, node->size);
        result = 0;
    } else {
        message->id = node->id;
        if (node->size > 0)
            std::memcpy(message->data, node->data, node->size);
        message->size = node->size;
    }
    // The node goes back to the free list whether it was delivered or dropped, so the pool never
    // shrinks.
    g_queue_push_tail(q->freeNodes, node);
    pthread_mutex_unlock(&q->lock);
    return result;
}

// A null handle is ignored.
void DVRMessageDestroy(DVR_MSG_HANDLE q)
{
    if (q)
        FreeQueue(q);
}
