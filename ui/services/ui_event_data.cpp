// The table of buffers that travel with user events, by ticket.
#include "ui_event_data.h"

#include <mutex>

namespace {

struct Slot {
    unsigned ticket = 0;
    void* buffer = nullptr;
};

std::mutex g_lock;
Slot g_slots[UI_EVENT_DATA_SLOTS];
unsigned g_lastTicket = 0;

}  // namespace

unsigned UiEventDataKeep(void* buffer)
{
    if (!buffer)
        return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    for (Slot& slot : g_slots) {
        if (slot.buffer)
            continue;
        // Tickets count on and skip 0, so a stale ticket rarely meets a new buffer.
        if (++g_lastTicket == 0)
            ++g_lastTicket;
        slot.ticket = g_lastTicket;
        slot.buffer = buffer;
        return slot.ticket;
    }
    return 0;
}

void* UiEventDataTake(unsigned ticket)
{
    if (ticket == 0)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    for (Slot& slot : g_slots) {
        if (slot.buffer && slot.ticket == ticket) {
            void* buffer = slot.buffer;
            slot = Slot {};
            return buffer;
        }
    }
    return nullptr;
}

std::size_t UiEventDataPending()
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::size_t count = 0;
    for (const Slot& slot : g_slots)
        count += slot.buffer != nullptr;
    return count;
}
