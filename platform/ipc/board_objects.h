// Names of the system-wide objects (POSIX message queues, shared memory) of
// one board, and the board's list of them so they can be removed together.
//
// Names are "/zvbb-<board id>-<kind>-<key>": the board id is derived from
// the board root, so two simulated boards on one machine (or two tests
// running in parallel) never meet, while every process of one board agrees.
#pragma once

#include <string>

std::string BoardObjectName(const char* kind, int key);

// Notes a newly created object in the board's list ("/var/run/zvbb.objects").
void BoardObjectCreated(const char* type, const std::string& name);

// Unlinks every listed object and clears the list.
void BoardObjectsRemoveAll();
