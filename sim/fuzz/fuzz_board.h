// A throw-away board for the simulator's fuzz targets: its root under the
// temporary folder, removed when the program ends, and the world's
// commands registered once.
#pragma once

#include "registry.h"
#include "world.h"

#include <cstdlib>
#include <filesystem>
#include <string>

inline SimRegistryImpl& FuzzBoard()
{
    static SimRegistryImpl* registry = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zvfuzz.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        static std::string root = pattern;
        setenv("ZV_BOARD_ROOT", root.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        auto* made = new SimRegistryImpl;
        RegisterWorldCommands(*made, nullptr);
        return made;
    }();
    return *registry;
}
