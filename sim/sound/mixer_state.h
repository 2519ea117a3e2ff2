// The simulated codec's mixer controls and their values, shared by every
// process of the board through one file ("/var/run/sim/sound/mixer.state"
// under the board root, or the path the ALSA configuration gives). Both
// codec variants' controls are present, so either audio mode finds its
// elements.
//
// Thread contract: values are single words read and written atomically;
// any thread of any process.
#pragma once

#include <cstdint>
#include <string>

struct SimMixerControl {
    const char* name;  // ALSA control name: simple element + direction + kind
    bool isSwitch;
    int channels;
    int min;
    int max;
    int initial;
};

constexpr int kSimMixerControls = 11;
extern const SimMixerControl kSimMixerTable[kSimMixerControls];

class SimMixerState {
public:
    ~SimMixerState();
    // Maps (creating with the initial values) the state file.
    bool open(const std::string& path);
    int value(int control, int channel) const;
    // Stores a value clamped to the control's range; true when it changed.
    bool set(int control, int channel, int value);

private:
    std::int32_t* m_values = nullptr;  // after a magic word: [control][2]
};
