// Gives a test's board root what the recorder's sound player needs: the
// sound files the build made ("/usr/pcm") and the simulated sound card,
// whose ALSA configuration every process started afterwards inherits.
// Without them each prompt the recorder waits for would hold it 30 s.
#pragma once

#include "sim_sound.h"
#include "temp_board.h"

#include <cstdlib>
#include <filesystem>

namespace zvtest {

inline bool InstallBoardSounds(const TempBoardRoot& root)
{
    std::error_code error;
    std::filesystem::create_directories(root.host("/usr"), error);
    std::filesystem::create_directory_symlink(ZV_BOARD_FILES "/usr/pcm", root.host("/usr/pcm"), error);
    if (error || !SimSoundWriteConfig())
        return false;
    for (const auto& [name, value] : SimSoundEnvironment())
        setenv(name.c_str(), value.c_str(), 1);
    return true;
}

inline void RemoveBoardSounds()
{
    unsetenv("ALSA_CONFIG_PATH");
}

}  // namespace zvtest
