/*
 * Loads a timed script of "at SECONDS: COMMAND" lines and checks each step as it is parsed. It
 * then plays the steps in time order against the registry. load() reads at most kScenarioMaxBytes
 * of a regular file; parse() refuses the whole script at the first bad line and stable-sorts the
 * good steps by time. play() waits for each step's offset from its own start using now() and
 * sleep(), which m_now and m_sleep can replace. runStep() polls the state function for "wait" and
 * "expect" and passes every other step to registry.run(); m_stopped ends play before the next step
 * and cuts a poll short.
 */
#include "scenario.h"

#include "sim_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

// "12", "0.5": digits with at most one '.' between digits, nothing else.
bool ParseSeconds(const std::string& text, double high, double* seconds)
{
    size_t dot = text.find('.');
    // "12" and "0.5" pass, while ".5", "5.", "1.2.3", "-1" and "1e3" fail. At most 12 characters
    // keeps the number small, and a value above `high` is refused like a malformed one.
    bool good = !text.empty() && text.size() <= 12 && text.find_first_not_of("0123456789.") == std::string::npos
        && dot != 0 && (dot == std::string::npos || (dot + 1 < text.size() && text.find('.', dot + 1) == std::string::npos));
    if (!good)
        return false;
    *seconds = std::strtod(text.c_str(), nullptr);
    return *seconds <= high;
}

// Checks the words of one step; "" when they are good.
std::string CheckStep(const std::vector<std::string>& words, SimRegistryImpl* registry)
{
    if (words.empty())
        return "no command";
    // "wait" and "expect" are script words, not registry commands, so only their word counts are
    // checked here. Their KEY and VALUE are compared at play time.
    if (words[0] == "wait") {
        double seconds = 0;
        if (words.size() < 3 || words.size() > 4)
            return "usage: wait KEY VALUE [SECONDS]";
        if (words.size() == 4 && !ParseSeconds(words[3], kScenarioMaxWait, &seconds))
            return "wait takes up to " + std::to_string(static_cast<int>(kScenarioMaxWait)) + " plain seconds, not \""
                + words[3] + "\"";
        return "";
    }
    if (words[0] == "expect")
        return words.size() == 3 ? "" : "usage: expect KEY VALUE";
    // With no registry, any other command is accepted and can only fail when played.
    if (!registry)
        return "";
    SimCommandResult result = registry->check(words);
    return result.ok ? "" : result.text;
}

}  // namespace

bool Scenario::load(const std::string& path, std::string* error, SimRegistryImpl* registry)
{
    // Only a regular file, and only so much of it: a folder, a FIFO or
    // "/dev/zero" must not pass or fill the memory.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = "cannot read scenario " + path + (fd < 0 ? std::string(": ") + std::strerror(errno) : ": not a regular file");
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    std::string text;
    char buffer[65536];
    ssize_t got;
    // Reading stops once the text holds more than kScenarioMaxBytes, so at most one extra buffer
    // is read before the size check refuses.
    while (text.size() <= kScenarioMaxBytes && (got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    if (text.size() > kScenarioMaxBytes) {
        *error = "scenario " + path + " is longer than " + std::to_string(kScenarioMaxBytes) + " bytes";
        return false;
    }
    return parse(text, error, registry);
}

bool Scenario::parse(const std::string& text, std::string* error, SimRegistryImpl* registry)
{
    // The steps are cleared here and again on refusal, so a failed parse never leaves part of a
    // script behind, even over one loaded earlier.
    m_steps.clear();
    std::istringstream in(text);
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        auto refuse = [&](const std::string& why) {
            *error = "line " + std::to_string(number) + ": " + why;
            m_steps.clear();
            return false;
        };
        size_t colon = line.find(':');
        double at = 0;
        // "at 1.5: card fill 1G" gives at = 1.5 and the command "card fill 1G". "at1: x", "at -1:
        // x" and a line with no colon are refused. The first colon ends the time, so later colons
        // belong to the command.
        if (line.compare(0, 3, "at ") != 0 || colon == std::string::npos
            || !ParseSeconds(Trim(line.substr(3, colon - 3)), kScenarioMaxSeconds, &at))
            return refuse("expected \"at SECONDS: COMMAND\" (SECONDS plain, up to "
                + std::to_string(static_cast<long>(kScenarioMaxSeconds)) + "), got \"" + line + "\"");
        std::string command = Trim(line.substr(colon + 1));
        std::vector<std::string> words = SimSplitWords(command);
        std::string problem = CheckStep(words, registry);
        if (!problem.empty())
            return refuse(problem + " in \"" + command + "\"");
        m_steps.push_back({at, number, command, words});
    }
    // Steps with equal times keep file order, so two "at 5:" lines run in the order written.
    std::stable_sort(m_steps.begin(), m_steps.end(), [](const ScenarioStep& a, const ScenarioStep& b) { return a.at < b.at; });
    return true;
}

double Scenario::now() const
{
    if (m_now)
        return m_now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Scenario::sleep(double seconds) const
{
    if (m_sleep)
        m_sleep(seconds);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool Scenario::play(SimRegistryImpl& registry, const StateFunction& state)
{
    // Step times are offsets from this one start, so a slow step delays the ones after it only by
    // its overrun.
    double start = now();
    int failures = 0;
    for (const ScenarioStep& step : m_steps) {
        // Sleeping in slices of at most 20 ms lets a stop be noticed during a long gap.
        while (!m_stopped && now() < start + step.at)
            sleep(std::min(0.02, start + step.at - now()));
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
    const std::vector<std::string>& words = step.words;
    if (words.empty())
        return false;
    bool isExpect = words[0] == "expect" && words.size() == 3;
    bool isWait = words[0] == "wait" && (words.size() == 3 || words.size() == 4);
    if (isExpect || isWait) {
        // A wait without SECONDS polls for up to 10 s. An expect has a zero limit, so it reads the
        // state once and fails at once on a mismatch.
        double limit = isWait ? 10.0 : 0.0;
        if (isWait && words.size() == 4 && !ParseSeconds(words[3], kScenarioMaxWait, &limit))
            return false;
        double deadline = now() + limit;
        std::string seen;
        for (;;) {
            // The state is read again on every 50 ms poll, so a value that changes during the wait
            // is seen.
            auto current = state();
            auto found = current.find(words[1]);
            seen = found == current.end() ? "(no such state)" : found->second;
            if (seen == words[2]) {
                SimLog("scenario: line %d: %s %s is %s", step.line, isWait ? "waited:" : "ok:", words[1].c_str(), seen.c_str());
                return true;
            }
            if (m_stopped || now() >= deadline)
                break;
            sleep(0.05);
        }
        SimLog("scenario: line %d: FAILED: expected %s %s, found %s", step.line, words[1].c_str(), words[2].c_str(), seen.c_str());
        return false;
    }
    // Other steps pass no stillWanted, so they queue behind control-socket commands and always
    // run.
    SimCommandResult result = registry.run(words);
    SimLog("scenario: line %d: %s%s%s", step.line, step.command.c_str(), result.ok ? "" : " -> error: ",
        result.ok ? "" : result.text.c_str());
    return result.ok;
}
