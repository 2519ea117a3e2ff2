// The simulated board's link peer: a loopback address derived from the
// board id, where boardsim (or a test) listens.
#include "board.h"
#include "board_root.h"

#include <cstdio>
#include <cstdlib>
#include <string>

const char* board_link_peer_address()
{
    // The board root may change between tests of one process: derive the
    // address at every call.
    thread_local char text[16];
    unsigned long id = std::strtoul(BoardId().substr(0, 8).c_str(), nullptr, 16);
    // 127.1-254.y.1-254: never 127.0.0.x, which the host's own services use.
    unsigned x = 1 + static_cast<unsigned>((id >> 16) % 254);
    unsigned y = static_cast<unsigned>((id >> 8) & 0xFF);
    unsigned z = 1 + static_cast<unsigned>(id % 254);
    std::snprintf(text, sizeof text, "127.%u.%u.%u", x, y, z);
    return text;
}
