// How modules plug into the simulator process (boardsim): boardctl commands
// and services that run for the life of the simulated board. boardsim's
// main wires the modules together by calling each module's Register
// function with the registry.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SimCommandResult {
    bool ok = true;
    std::string text;  // reply shown by boardctl; on !ok, the error
};

using SimCommandHandler = std::function<SimCommandResult(const std::vector<std::string>& args)>;

// A service runs inside boardsim for the life of the board (display
// window, cameras, sound, device world models).
class SimService {
public:
    virtual ~SimService() = default;
    virtual bool start() = 0;  // board root is set; false stops boardsim
    virtual void stop() = 0;
};

// True on a thread where a checkable handler is called only to check its
// words (see SimRegistry::markCheckable); set by the registry.
inline thread_local bool g_simCheckOnly = false;
inline bool SimCheckOnly() { return g_simCheckOnly; }

class SimRegistry {
public:
    // `name` is the first word of a boardctl command ("screenshot",
    // "motion"); `usage` is shown by "boardctl help".
    virtual void addCommand(const std::string& name, const std::string& usage, SimCommandHandler handler) = 0;
    virtual void addService(std::unique_ptr<SimService> service) = 0;
    // Declares that the command's handler checks all of its words first and
    // then, while SimCheckOnly() is true, returns without acting; scenario
    // files are checked that way when they are loaded.
    virtual void markCheckable(const std::string& name) { (void)name; }

protected:
    ~SimRegistry() = default;
};
