// boardsim's registry of commands and services (see sim_registry.h).
//
// Thread contract: commands and services are added by main before start();
// run() and the command handlers are then called from the control thread
// and the scenario thread, serialised by one mutex.
#pragma once

#include "sim_registry.h"

#include <functional>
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
    // `stillWanted`, when given, is asked once the command's turn has come
    // (other commands run first); false leaves the command undone.
    SimCommandResult run(const std::vector<std::string>& words, const std::function<bool()>& stillWanted = nullptr);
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

// Splits a command line at blanks; a backslash takes the next character
// as it is ("shot\\ 1.png" is one word, "shot 1.png").
std::vector<std::string> SimSplitWords(const std::string& line);
// The line SimSplitWords splits back into `words`: blanks and backslashes
// inside a word are escaped with a backslash.
std::string SimJoinWords(const std::vector<std::string>& words);
SimCommandResult SimOk(const std::string& text = "");
SimCommandResult SimError(const std::string& text);
