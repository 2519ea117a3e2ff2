// Fuzz target for what zvexport reads off a card: chain entries (and the
// half-written end of a chain), RMC sentences and G-sensor lines. Every
// input is tried as each of them; a parse that succeeds must give back
// values inside their ranges.
#include "evidence_chain.h"
#include "recording_data.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    evidence::ChainEntry entry;
    if (evidence::ParseEntry(text, &entry) && (!evidence::ChainNameValid(entry.name) || entry.signature.size() != 128))
        std::abort();
    std::string op;
    std::string name = evidence::TornName(text, &op);
    if (!name.empty() && !evidence::ChainNameValid(name))
        std::abort();
    zvexport::GpsFix fix;
    if (zvexport::ParseRmc(text, &fix) && fix.valid
        && (std::fabs(fix.latitude) > 90 || std::fabs(fix.longitude) > 180 || !std::isfinite(fix.speedKmh)))
        std::abort();
    zvexport::GSample sample;
    if (zvexport::ParseGSensor(text, &sample) && (sample.x < -128 || sample.x > 127))
        std::abort();
    return 0;
}
