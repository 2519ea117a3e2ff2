// The board state's text is one "key value" line per item. States taken a
// moment apart differ in the lines that run on by themselves (the clock, the
// watchdog); tests take those out to compare the rest whole.
#pragma once

#include <string>

namespace simtest {

// Removes the line of `key` from `state`; returns it ("" when there is none).
inline std::string TakeLine(std::string* state, const std::string& key)
{
    std::size_t at = state->rfind(key + " ", 0) == 0 ? 0 : state->find("\n" + key + " ");
    if (at == std::string::npos)
        return "";
    if (at > 0)
        ++at;
    std::size_t end = state->find('\n', at);
    end = end == std::string::npos ? state->size() : end + 1;
    std::string line = state->substr(at, end - at);
    state->erase(at, end - at);
    return line;
}

}  // namespace simtest
