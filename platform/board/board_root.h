// The board root: where the board's "/" lies on this machine. Product code
// names the board's fixed paths ("/mnt/mmc", "/dev/rtc0") and maps them here.
#pragma once

#include <string>

// Host folder standing for the board's "/", without a trailing slash
// ("" on the board itself, so that BoardPath("/x") is "/x").
std::string BoardRoot();

// Host path of a board path: "/mnt/mmc" -> "<root>/mnt/mmc". Relative paths
// are returned unchanged. On the simulated board a path that a symbolic
// link would lead out of the root maps to a path every call refuses
// (ENOTDIR).
std::string BoardPath(const std::string& boardPath);

// Host path of the entry a board path names, its last name not followed:
// for making, replacing or removing that entry itself (a link is replaced,
// never written through). The folder that holds it is followed link by link
// as BoardPath does, and refused the same way.
std::string BoardPathNoFollow(const std::string& boardPath);

// A short stable id of the board (hex of a hash of its root). Names of
// system-wide objects (message queues, shared memory) carry it, so two
// simulated boards on one machine never share them.
std::string BoardId();
