// Fuzz target: the BMP decoder on any bytes. A decoded picture must have
// the pixels its size promises.
#include "nx_server.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto image = nx::DecodeBmp(data, size);
    if (image && image->pixels.size() != static_cast<size_t>(image->width) * image->height)
        std::abort();
    return 0;
}
