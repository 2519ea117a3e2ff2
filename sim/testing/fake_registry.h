// A registry for tests of simulator modules: keeps the commands and
// services a module registers so a test can call them.
#pragma once

#include "sim_registry.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class FakeRegistry : public SimRegistry {
public:
    void addCommand(const std::string& name, const std::string& usage, SimCommandHandler handler) override
    {
        usages[name] = usage;
        commands[name] = std::move(handler);
    }
    void addService(std::unique_ptr<SimService> service) override { services.push_back(std::move(service)); }

    // Runs "name args..." as boardctl would hand it over (without the name).
    SimCommandResult run(const std::string& name, const std::vector<std::string>& args)
    {
        auto it = commands.find(name);
        if (it == commands.end())
            return SimCommandResult{false, "no command " + name};
        return it->second(args);
    }

    std::map<std::string, SimCommandHandler> commands;
    std::map<std::string, std::string> usages;
    std::vector<std::unique_ptr<SimService>> services;
};
