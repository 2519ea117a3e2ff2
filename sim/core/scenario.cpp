#include "scenario.h"

#include "sim_log.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool Scenario::load(const std::string& path, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read scenario " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), error);
}

bool Scenario::parse(const std::string& text, std::string* error)
{
    m_steps.clear();
    std::istringstream in(text);
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        size_t colon = line.find(':');
        char* end = nullptr;
        double at = line.compare(0, 3, "at ") == 0 && colon != std::string::npos
            ? std::strtod(line.c_str() + 3, &end) : -1;
        if (at < 0 || !end || Trim(std::string(static_cast<const char*>(end), line.c_str() + colon)) != "" || Trim(line.substr(colon + 1)).empty()) {
            *error = "line " + std::to_string(number) + ": expected \"at SECONDS: COMMAND\", got \"" + line + "\"";
            return false;
        }
        m_steps.push_back({at, number, Trim(line.substr(colon + 1))});
    }
    std::stable_sort(m_steps.begin(), m_steps.end(), [](const ScenarioStep& a, const ScenarioStep& b) { return a.at < b.at; });
    return true;
}

bool Scenario::play(SimRegistryImpl& registry, const StateFunction& state)
{
    auto start = std::chrono::steady_clock::now();
    int failures = 0;
    for (const ScenarioStep& step : m_steps) {
        auto when = start + std::chrono::milliseconds(static_cast<long long>(step.at * 1000));
        while (!m_stopped && std::chrono::steady_clock::now() < when)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (m_stopped)
            return false;
        if (!runStep(step, registry, state))
            ++failures;
    }
    SimLog("scenario: %s (%d of %zu steps failed)", failures ? "FAILED" : "passed", failures, m_steps.size());
    return failures == 0;
}

bool Scenario::runStep(const ScenarioStep& step, SimRegistryImpl& registry, const StateFunction& state)
{
    std::vector<std::string> words = SimSplitWords(step.command);
    bool isExpect = words[0] == "expect" && words.size() == 3;
    bool isWait = words[0] == "wait" && (words.size() == 3 || words.size() == 4);
    if (isExpect || isWait) {
        double limit = isWait && words.size() == 4 ? std::atof(words[3].c_str()) : isWait ? 10.0 : 0.0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(limit * 1000));
        std::string seen;
        for (;;) {
            auto now = state();
            auto found = now.find(words[1]);
            seen = found == now.end() ? "(no such state)" : found->second;
            if (seen == words[2]) {
                SimLog("scenario: line %d: %s %s is %s", step.line, isWait ? "waited:" : "ok:", words[1].c_str(), seen.c_str());
                return true;
            }
            if (m_stopped || std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        SimLog("scenario: line %d: FAILED: expected %s %s, found %s", step.line, words[1].c_str(), words[2].c_str(), seen.c_str());
        return false;
    }
    SimCommandResult result = registry.run(words);
    SimLog("scenario: line %d: %s%s%s", step.line, step.command.c_str(), result.ok ? "" : " -> error: ",
        result.ok ? "" : result.text.c_str());
    return result.ok;
}
