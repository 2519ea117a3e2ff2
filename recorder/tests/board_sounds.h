// Gives a test's board root what the recorder's sound player needs: the
// sound files the build made ("/usr/pcm") and the simulated sound card,
// whose ALSA configuration every process started afterwards inherits.
// Without them each prompt the recorder waits for would hold it 30 s.
//
// The card is given without a microphone: the program tests record no
// sound, and GStreamer's capture ring buffer read against the card's own
// thread (libraries ThreadSanitizer does not see into) would be reported
// as a race in the sanitizer runs.
#pragma once

#include "board_root.h"
#include "sim_sound.h"
#include "temp_board.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zvtest {

inline bool InstallBoardSounds(const TempBoardRoot& root)
{
    std::error_code error;
    std::filesystem::create_directories(root.host("/usr"), error);
    // Hard links (copies across file systems): the board follows no link
    // that leads out of its root.
    namespace fs = std::filesystem;
    fs::copy(ZV_BOARD_FILES "/usr/pcm", root.host("/usr/pcm"), fs::copy_options::recursive | fs::copy_options::create_hard_links, error);
    if (error) {
        error.clear();
        fs::copy(ZV_BOARD_FILES "/usr/pcm", root.host("/usr/pcm"), fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    }
    if (error || !SimSoundWriteConfig())
        return false;
    // The card's PCM under its own name; "default" plays on it and has no
    // capture device (card 99 does not exist, so opening it fails).
    std::string config = ReadFile(BoardPath(kSimSoundConfig));
    std::string::size_type at = config.find("pcm.!default {");
    if (at == std::string::npos)
        return false;
    config.replace(at, 14, "pcm.zvsim_card {");
    config += "pcm.!default {\n  type asym\n  playback.pcm \"zvsim_card\"\n"
              "  capture.pcm { type hw card 99 }\n}\n";
    WriteFile(BoardPath(kSimSoundConfig), config);
    for (const auto& [name, value] : SimSoundEnvironment())
        setenv(name.c_str(), value.c_str(), 1);
    return true;
}

inline void RemoveBoardSounds()
{
    unsetenv("ALSA_CONFIG_PATH");
}

}  // namespace zvtest
