// Golden pictures of the display tests, kept as text so a change reads as
// a diff: one line per run of pixels that differ from the background,
// "y x length value" (value in hexadecimal). Compared exactly; rewritten
// only when the test runs with ZV_UPDATE_GOLDEN=1.
#pragma once

#include <cstdint>
#include <string>

namespace golden {

std::string Runs16(const std::uint16_t* pixels, int width, int height, std::uint16_t background);
std::string Runs8(const std::uint8_t* pixels, int width, int height, std::uint8_t background);
// Compares `text` with golden file `name`; the message on a mismatch, or "".
std::string Check(const std::string& name, const std::string& text);

}  // namespace golden
