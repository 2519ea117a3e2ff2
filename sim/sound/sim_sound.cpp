// The simulator's sound card module (sim_sound.h).
#include "sim_sound.h"

#include "board_root.h"
#include "mixer_state.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

std::string PluginDir(const SimSoundOptions& options)
{
    // An empty option falls back to the directory compiled in as ZV_SIM_ALSA_PLUGIN_DIR.
    return options.pluginDir.empty() ? std::string(ZV_SIM_ALSA_PLUGIN_DIR) : options.pluginDir;
}

// ALSA strings are double-quoted; a board root never holds quotes, but a
// quote or backslash would break the file, so they are escaped.
std::string Quoted(const std::string& text)
{
    // Escapes only quotes and backslashes: a"b becomes "a\"b".
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

class SoundService : public SimService {
public:
    explicit SoundService(const SimSoundOptions& options) : m_options(options) {}
    // With the host's card nothing is written and the start succeeds. Otherwise a failed write
    // returns false, which stops boardsim.
    bool start() override { return m_options.hostCard || SimSoundWriteConfig(m_options); }
    void stop() override {}

private:
    SimSoundOptions m_options;
};

}  // namespace

bool SimSoundWriteConfig(const SimSoundOptions& options)
{
    std::error_code ignored;
    // Directory errors are ignored here. If a directory is missing, the stream fails to open and
    // the final check returns false.
    std::filesystem::create_directories(std::filesystem::path(BoardPath(kSimSoundPlayed)).parent_path(), ignored);
    std::filesystem::create_directories(std::filesystem::path(BoardPath(kSimSoundConfig)).parent_path(), ignored);
    std::string dir = PluginDir(options);
    std::ofstream out(BoardPath(kSimSoundConfig), std::ios::trunc);
    // pcm_type and ctl_type name the plugin libraries. The "!default" entries replace any default
    // defined earlier, so every process given this file plays and mixes through zvsim.
    out << "# The simulated board's sound card (written by boardsim).\n"
        << "pcm_type.zvsim { lib " << Quoted(dir + "/libasound_module_pcm_zvsim.so") << " }\n"
        << "ctl_type.zvsim { lib " << Quoted(dir + "/libasound_module_ctl_zvsim.so") << " }\n"
        << "pcm.!default {\n  type zvsim\n"
        << "  playback " << Quoted(BoardPath(kSimSoundPlayed)) << "\n"
        << "  capture " << Quoted(BoardPath(kSimSoundMic)) << "\n"
        << "  log " << Quoted(BoardPath(kSimSoundLog)) << "\n}\n"
        << "ctl.!default {\n  type zvsim\n  state " << Quoted(BoardPath(kSimSoundMixer)) << "\n}\n";
    // Closing flushes, so a failed write shows in the stream state that is returned.
    out.close();
    return static_cast<bool>(out);
}

std::vector<std::pair<std::string, std::string>> SimSoundEnvironment(const SimSoundOptions& options)
{
    if (options.hostCard)
        return {};
    // Processes only find the board's card when this variable is set in their environment.
    return {{"ALSA_CONFIG_PATH", BoardPath(kSimSoundConfig)}};
}

// Each log line is copied indented, with "nothing" shown when the log is missing or empty,
// followed by the raw file's size. Opening the mixer creates the state file with initial values if
// it is absent, so a Speaker control reads "24/31 24/31".
std::string SimSoundReport()
{
    std::ostringstream text;
    text << "played:\n";
    std::ifstream log(BoardPath(kSimSoundLog));
    std::string line;
    int sounds = 0;
    while (std::getline(log, line)) {
        text << "  " << line << "\n";
        ++sounds;
    }
    if (sounds == 0)
        text << "  nothing\n";
    struct stat info {};
    if (stat(BoardPath(kSimSoundPlayed).c_str(), &info) == 0)
        text << "  " << info.st_size << " bytes in " << kSimSoundPlayed << "\n";
    text << "mixer:\n";
    SimMixerState mixer;
    if (!mixer.open(BoardPath(kSimSoundMixer)))
        return text.str() + "  (no mixer state)\n";
    for (int c = 0; c < kSimMixerControls; ++c) {
        const SimMixerControl& control = kSimMixerTable[c];
        text << "  " << control.name << ":";
        for (int ch = 0; ch < control.channels; ++ch) {
            int v = mixer.value(c, ch);
            // A switch prints on or off per channel; a volume prints value/max.
            if (control.isSwitch)
                text << (v ? " on" : " off");
            else
                text << " " << v << "/" << control.max;
        }
        text << "\n";
    }
    return text.str();
}

void SimSoundRegister(SimRegistry& registry, const SimSoundOptions& options)
{
    registry.addCommand("sound", "sound  list the sounds played and the mixer state",
        [](const std::vector<std::string>& args) {
            // Any argument is a usage error. When only checking, the reply is empty and no board
            // file is read.
            if (!args.empty())
                return SimCommandResult{false, "usage: sound"};
            return SimCommandResult{true, SimCheckOnly() ? "" : SimSoundReport()};
        });
    registry.markCheckable("sound");
    registry.addService(std::make_unique<SoundService>(options));
}
