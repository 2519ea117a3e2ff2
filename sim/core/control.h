// The local socket ".sim/ctl.sock" under the board root on which boardctl
// reaches a running simulator: one command line per connection, answered
// with "ok" or "error" on the first line and the text after it.
//
// Thread contract: start() and stop() from main; one server thread runs
// the commands through the registry.
#pragma once

#include "registry.h"

#include <atomic>
#include <string>
#include <thread>

std::string SimControlSocketPath();

class SimControlServer {
public:
    explicit SimControlServer(SimRegistryImpl& registry) : m_registry(registry) {}
    ~SimControlServer() { stop(); }
    bool start();
    void stop();

private:
    void serve();
    void answer(int client);

    SimRegistryImpl& m_registry;
    int m_listener = -1;
    std::atomic<bool> m_running {false};
    std::thread m_thread;
};

// The client side: sends `line`, stores the reply text; returns 1 when the
// command succeeded, 0 when it failed, -1 when no simulator answered.
int SimControlSend(const std::string& socketPath, const std::string& line, std::string* reply);
