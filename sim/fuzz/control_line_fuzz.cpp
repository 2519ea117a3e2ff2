// Fuzz target: the bytes a control-socket client sends. Oracles: the
// answer always starts with "ok\n" or "error\n" and ends with a newline
// when it has text; a line longer than the limit is refused.
#include "control.h"
#include "fuzz_board.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string received(reinterpret_cast<const char*>(data), size);
    std::string answer = SimControlAnswer(FuzzBoard(), received);
    bool ok = answer.rfind("ok\n", 0) == 0;
    if (!ok && answer.rfind("error\n", 0) != 0)
        std::abort();
    if (answer.back() != '\n')
        std::abort();
    size_t end = received.find('\n');
    if ((end == std::string::npos ? received.size() : end) > kSimControlLineMax && ok)
        std::abort();
    return 0;
}
