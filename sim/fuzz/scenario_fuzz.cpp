// Fuzz target: a scenario file, checked and then played on a fake clock.
// Oracles: loading never crashes; a loaded scenario has only steps with
// words and times in range; playing it ends.
#include "fuzz_board.h"
#include "scenario.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SimRegistryImpl& registry = FuzzBoard();
    Scenario scenario;
    std::string error;
    if (!scenario.parse(std::string(reinterpret_cast<const char*>(data), size), &error, &registry)) {
        if (error.rfind("line ", 0) != 0 || !scenario.steps().empty())
            std::abort();
        return 0;
    }
    for (const ScenarioStep& step : scenario.steps()) {
        if (step.words.empty() || !(step.at >= 0 && step.at <= kScenarioMaxSeconds))
            std::abort();
    }
    double clock = 0;
    scenario.setClock([&clock] { return clock; }, [&clock](double seconds) { clock += seconds > 0 ? seconds : 0.001; });
    scenario.play(registry, [] { return SimBoardState(nullptr); });
    return 0;
}
