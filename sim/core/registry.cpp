/*
 * Keeps named commands in a map and services in a list, and runs or checks one command line split
 * into words. run() and check() both hold m_runMutex, so no two handlers run at once and no
 * handler runs during a check. SimSplitWords and SimJoinWords turn a line into words and back
 * using backslash escapes.
 */
#include "registry.h"

#include <cctype>

void SimRegistryImpl::markCheckable(const std::string& name)
{
    // A name not added yet is ignored, so markCheckable must follow addCommand.
    auto found = m_commands.find(name);
    if (found != m_commands.end())
        found->second.checkable = true;
}

SimCommandResult SimRegistryImpl::check(const std::vector<std::string>& words)
{
    if (words.empty())
        return SimError("empty command");
    if (words[0] == "help")
        return words.size() == 1 ? SimOk() : SimError("usage: help");
    auto found = m_commands.find(words[0]);
    if (found == m_commands.end())
        return SimError("unknown command '" + words[0] + "'");
    if (!found->second.checkable)
        return SimOk();
    std::lock_guard<std::mutex> hold(m_runMutex);
    // g_simCheckOnly is true only while the mutex is held during a check. A handler's success text
    // is dropped; only its error passes through.
    g_simCheckOnly = true;
    SimCommandResult result = found->second.handler(std::vector<std::string>(words.begin() + 1, words.end()));
    g_simCheckOnly = false;
    return result.ok ? SimOk() : result;
}

void SimRegistryImpl::addCommand(const std::string& name, const std::string& usage, SimCommandHandler handler)
{
    // Adding a name again replaces it and clears its checkable mark, because the struct's default
    // is false.
    m_commands[name] = {usage, std::move(handler)};
}

void SimRegistryImpl::addService(std::unique_ptr<SimService> service)
{
    m_services.push_back(std::move(service));
}

bool SimRegistryImpl::start()
{
    // m_started counts the services started so far. If the second of three refuses, m_started is 1
    // when stop() is called, so only the first is stopped.
    for (m_started = 0; m_started < m_services.size(); ++m_started) {
        if (!m_services[m_started]->start()) {
            stop();
            return false;
        }
    }
    return true;
}

void SimRegistryImpl::stop()
{
    while (m_started > 0)
        m_services[--m_started]->stop();
}

SimCommandResult SimRegistryImpl::run(const std::vector<std::string>& words, const std::function<bool()>& stillWanted)
{
    if (words.empty())
        return SimError("empty command (try: help)");
    if (words[0] == "help")
        return words.size() == 1 ? SimOk(help()) : SimError("usage: help");
    auto found = m_commands.find(words[0]);
    if (found == m_commands.end())
        return SimError("unknown command '" + words[0] + "' (try: help)");
    std::lock_guard<std::mutex> hold(m_runMutex);
    // This is asked after the lock is taken, so it runs once earlier commands have finished. A
    // caller that gave up while waiting gets an error, and the handler is not called.
    if (stillWanted && !stillWanted())
        return SimError("not run: the caller gave up waiting");
    return found->second.handler(std::vector<std::string>(words.begin() + 1, words.end()));
}

std::string SimRegistryImpl::help() const
{
    std::string text;
    // A std::map iterates by name, so usages are listed alphabetically whatever order they were
    // added in.
    for (const auto& [name, command] : m_commands)
        text += command.usage + "\n";
    return text;
}

std::vector<std::string> SimSplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::string SimJoinWords(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty())
            line += ' ';
        for (char c : word) {
            if (c == '\\' || std::isspace(static_cast<unsigned char>(c)))
                line += '\\';
            line += c;
        }
    }
    return line;
}

SimCommandResult SimOk(const std::string& text)
{
    return {true, text};
}

SimCommandResult SimError(const std::string& text)
{
    return {false, text};
}
