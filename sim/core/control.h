// The local socket ".sim/ctl.sock" under the board root on which boardctl
// reaches a running simulator: one command line per connection (at most
// kSimControlLineMax bytes, within kSimControlReadMs), answered with "ok"
// or "error" on the first line and the text after it, ending in a newline.
//
// Thread contract: start() and stop() from main; the server thread accepts
// and gives each client a thread of its own (at most kSimControlClients at
// once), so a slow client holds nobody else; the commands themselves are
// serialised by the registry.
#pragma once

#include "registry.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

constexpr size_t kSimControlLineMax = 4096;
constexpr int kSimControlReadMs = 3000;
constexpr int kSimControlClients = 16;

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
    std::mutex m_clientsMutex;
    std::condition_variable m_clientsDone;
    int m_clients = 0;  // client threads running
};

// What the server answers to the bytes a client sent (up to its first
// newline): "ok\n" or "error\n", then the text. Bytes after the newline
// refuse the whole (one command per connection). `stillWanted`, asked once
// the command's turn has come, false when the caller gave up: the command
// is not run then.
std::string SimControlAnswer(SimRegistryImpl& registry, std::string received,
    const std::function<bool()>& stillWanted = nullptr);

// The client side: sends `line`, stores the reply text; returns 1 when the
// command succeeded, 0 when it failed, -1 when no simulator answered, -2
// when it did not answer within `timeoutMs`, -3 when it was busy with other
// clients for all that time (it is asked again meanwhile). A socket path
// too long for an address is reached through its folder's descriptor.
int SimControlSend(const std::string& socketPath, const std::string& line, std::string* reply, int timeoutMs = 30000);
