// The host at the other end of the board's link: it listens on the board's
// link peer address (board_link_peer_address(), port 2222) and keeps the
// sub-recordings the recorder sends there, under "<root>/.sim/link".
//
// A transfer is a 256-byte header holding the sender's path (NUL-padded),
// then the file's bytes until the sender closes the connection.
#pragma once

#include "sim_registry.h"

#include <string>

struct LinkPeerOptions {
    // A transfer longer than this is cut off there and kept as partial.
    unsigned long long maxFileBytes = 256ull << 20;
    // A sender silent for this long is given up (kept as partial).
    int idleTimeoutMs = 10000;
};

// Adds the listener (a service) and the "link" command that lists what was
// received: "NAME SIZE complete|partial" per line.
void RegisterLinkPeer(SimRegistry& registry, const LinkPeerOptions& options = {});

// Host folder of the received files ("<root>/.sim/link"): complete files in
// "received/", broken-off ones in "partial/".
std::string SimLinkFolder();
