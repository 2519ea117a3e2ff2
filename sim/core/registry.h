// boardsim's registry of commands and services (see sim_registry.h).
//
// Thread contract: commands and services are added by main before start();
// run() and the command handlers are then called from the control thread
// and the scenario thread, serialised by one mutex.
#pragma once

#include "sim_registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SimRegistryImpl : public SimRegistry {
public:
    void addCommand(const std::string& name, const std::string& usage, SimCommandHandler handler) override;
    void addService(std::unique_ptr<SimService> service) override;
    void markCheckable(const std::string& name) override;

    // Starts the services in the order they were added; false (with the
    // ones already started stopped again) when one refuses.
    bool start();
    // Stops them in the reverse order.
    void stop();

    // Runs one command line split into words ("card", "fill", "1G").
    SimCommandResult run(const std::vector<std::string>& words);
    // Checks one command line without acting: the command exists and,
    // for checkable commands, its words are right.
    SimCommandResult check(const std::vector<std::string>& words);
    std::string help() const;

private:
    struct Command {
        std::string usage;
        SimCommandHandler handler;
        bool checkable = false;
    };
    std::map<std::string, Command> m_commands;
    std::vector<std::unique_ptr<SimService>> m_services;
    size_t m_started = 0;
    std::mutex m_runMutex;
};

// Splits a command line at blanks.
std::vector<std::string> SimSplitWords(const std::string& line);
SimCommandResult SimOk(const std::string& text = "");
SimCommandResult SimError(const std::string& text);
