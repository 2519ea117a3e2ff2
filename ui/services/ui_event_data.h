// Data that travels with a user event. An event carries three 32-bit words,
// too narrow for a pointer on a 64-bit board or PC, so the sender keeps the
// buffer here and posts a ticket; the screen that handles the event takes
// the buffer back with the ticket and frees it (free()).
//
// Thread contract: any thread; one lock guards the table.
#pragma once

#include <cstddef>

enum { UI_EVENT_DATA_SLOTS = 32 };

// Keeps a malloc'ed buffer and returns its ticket (never 0), or 0 when every
// slot is taken (the caller still owns the buffer then).
unsigned UiEventDataKeep(void* buffer);
// The buffer of a ticket, now owned by the caller; null for an unknown or
// already taken ticket.
void* UiEventDataTake(unsigned ticket);
// Buffers kept and not yet taken (for tests).
std::size_t UiEventDataPending();
