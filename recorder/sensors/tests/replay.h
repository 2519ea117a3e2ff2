// Replayed-log tests: each fixture file (an input log with a short
// header) has an expected-output file beside it ("<name>.chk"). A test
// replays the log and compares what came out with the expectation. With
// ZV_REBUILD_EXPECTED=1 in the environment the expectation files are
// written instead (review the diff before committing them).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace sensortest {

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares `actual` with "<log>.chk", or rewrites it when asked to.
inline void CheckExpected(const std::string& log, const std::string& actual)
{
    std::string expected = log + ".chk";
    const char* rebuild = std::getenv("ZV_REBUILD_EXPECTED");
    if (rebuild && std::string(rebuild) == "1") {
        std::ofstream(expected, std::ios::binary) << actual;
        return;
    }
    std::ifstream probe(expected);
    ASSERT_TRUE(probe.good()) << "no expectation " << expected << " (ZV_REBUILD_EXPECTED=1 writes it)";
    EXPECT_EQ(ReadText(expected), actual) << "replay of " << log;
}

}  // namespace sensortest
