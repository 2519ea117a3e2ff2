// Scenario files: one step per line, "at SECONDS: COMMAND", played from
// the moment the board starts. A command is any boardctl command, or
//   expect KEY VALUE            the board state's KEY is VALUE now
//   wait KEY VALUE [SECONDS]    waits (10 s by default) until it is
// where KEY is a key of "boardctl state" (power, led.0, gpio.157,
// card.mounted, mcu.6 ...). Blank lines and lines starting with '#' are
// skipped. The whole file is checked when it is loaded (times, commands
// and their words) and refused with the number of its first bad line.
//
// Thread contract: play() runs on the caller's thread (boardsim gives it
// one); stop() may be called from any thread.
#pragma once

#include "registry.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct ScenarioStep {
    double at = 0;
    int line = 0;
    std::string command;
    std::vector<std::string> words;
};

constexpr size_t kScenarioMaxBytes = 1 << 20;
constexpr double kScenarioMaxSeconds = 7 * 24 * 3600;
constexpr double kScenarioMaxWait = 3600;

class Scenario {
public:
    using StateFunction = std::function<std::map<std::string, std::string>()>;

    // Reads the steps (a regular file of at most kScenarioMaxBytes); false
    // with `error` naming the first bad line. Commands are checked against
    // `registry` when one is given.
    bool load(const std::string& path, std::string* error, SimRegistryImpl* registry = nullptr);
    bool parse(const std::string& text, std::string* error, SimRegistryImpl* registry = nullptr);
    const std::vector<ScenarioStep>& steps() const { return m_steps; }

    // Plays every step; true when every command and expectation held.
    bool play(SimRegistryImpl& registry, const StateFunction& state);
    // The clock play() reads and how it waits (seconds); tests and the fuzz
    // target give their own, so that nothing really waits.
    void setClock(std::function<double()> now, std::function<void(double)> sleep)
    {
        m_now = std::move(now);
        m_sleep = std::move(sleep);
    }
    void stop() { m_stopped = true; }

private:
    bool runStep(const ScenarioStep& step, SimRegistryImpl& registry, const StateFunction& state);
    double now() const;
    void sleep(double seconds) const;

    std::vector<ScenarioStep> m_steps;
    std::function<double()> m_now;
    std::function<void(double)> m_sleep;
    std::atomic<bool> m_stopped {false};
};
