// The simulator's sound card: an ALSA configuration under the board root
// that makes "default" the zvsim plugins (a real-time PCM into a raw file,
// a mixer whose values all processes share), and the `sound` command.
#pragma once

#include "sim_registry.h"

#include <string>
#include <utility>
#include <vector>

struct SimSoundOptions {
    bool hostCard = false;   // use the host's own sound card and mixer instead
    std::string pluginDir;   // where the plugins are; empty: where they were built
};

// Board files of the sound card.
constexpr const char* kSimSoundConfig = "/etc/asound.zvsim.conf";
constexpr const char* kSimSoundPlayed = "/var/run/sim/sound/played.raw";
constexpr const char* kSimSoundLog = "/var/run/sim/sound/played.log";
constexpr const char* kSimSoundMic = "/var/run/sim/sound/mic.raw";
constexpr const char* kSimSoundMixer = "/var/run/sim/sound/mixer.state";

// Writes the ALSA configuration for the current board root; false on failure.
bool SimSoundWriteConfig(const SimSoundOptions& options = SimSoundOptions());
// Environment for every process boardsim starts (ALSA_CONFIG_PATH), empty
// with the host's card.
std::vector<std::pair<std::string, std::string>> SimSoundEnvironment(const SimSoundOptions& options = SimSoundOptions());
// What `sound` replies: the sounds played and the mixer state.
std::string SimSoundReport();

void SimSoundRegister(SimRegistry& registry, const SimSoundOptions& options = SimSoundOptions());
