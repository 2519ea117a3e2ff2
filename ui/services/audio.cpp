// The audio service's mixer (see audio.h); playback is in audio_pcm.cpp.
#include "audio.h"

#include "hvbbsetup.h"

#include <alsa/asoundlib.h>

#include <cstdio>

namespace {

// Both codec variants, by AUDIO_INDEX.
const AudioControls kMode1[3] = {
    {{"Playback", nullptr}, false, "Speaker", false},
    {{"Playback", nullptr}, false, "Headphone", false},
    {{"RECMIXL Mixer Mic1", "RECMIXR Mixer Mic1", nullptr}, true, "Mic1 Boost (+30dB)", false},
};
// The mode-3 codec has no headphone entry and switches its microphone with three playback
// switches, while its level is set through a capture volume control.
const AudioControls kMode3[3] = {
    {{"Speaker", nullptr}, false, "Speaker", false},
    {{nullptr}, false, nullptr, false},  // no headphone on this codec
    {{"Mic PGA AUX", "Mic PGA MICN", "Mic PGA MICP"}, false, "Capture", true},
};

int AudioMode()
{
    // Returns 0 when the app instance is absent; AudioControlsFor knows only modes 1 and 3, so in
    // any other mode every call does nothing.
    return g_pBbAppInst ? static_cast<int>(g_pBbAppInst->audioMode) : 0;
}

// One use of the mixer: open, attach "default", register, load, find.
class Mixer {
public:
    Mixer()
    {
        // On a failed open the handle is cleared so the destructor skips the close; a failure in a
        // later step keeps the handle for the destructor to close but leaves m_ready false.
        int err = snd_mixer_open(&m_handle, 0);
        if (err < 0) {
            std::fprintf(stderr, "Mixer %s open error: %s\n", "default", snd_strerror(err));
            m_handle = nullptr;
            return;
        }
        if ((err = snd_mixer_attach(m_handle, "default")) < 0) {
            std::fprintf(stderr, "Mixer attach %s error: %s\n", "default", snd_strerror(err));
            return;
        }
        if ((err = snd_mixer_selem_register(m_handle, nullptr, nullptr)) < 0) {
            std::fprintf(stderr, "Mixer register error: %s\n", snd_strerror(err));
            return;
        }
        if ((err = snd_mixer_load(m_handle)) < 0) {
            std::fprintf(stderr, "Mixer %s load error: %s", "default", snd_strerror(err));
            return;
        }
        m_ready = true;
    }
    ~Mixer()
    {
        if (m_handle)
            snd_mixer_close(m_handle);
    }
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    snd_mixer_elem_t* find(const char* name)
    {
        // Without a fully loaded mixer every lookup fails, and the callers then return false.
        if (!m_ready)
            return nullptr;
        snd_mixer_selem_id_t* id;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, name);
        snd_mixer_elem_t* elem = snd_mixer_find_selem(m_handle, id);
        if (!elem)
            std::fprintf(stderr, "Unable to find simple control '%s',%i\n", name, 0);
        return elem;
    }

private:
    snd_mixer_t* m_handle = nullptr;
    bool m_ready = false;
};

bool SetSwitch(const char* name, bool capture, bool on)
{
    // Each call opens, uses and closes its own mixer.
    Mixer mixer;
    snd_mixer_elem_t* elem = mixer.find(name);
    if (!elem)
        return false;
    if (capture) {
        if (!snd_mixer_selem_has_capture_switch(elem))
            return false;
        return snd_mixer_selem_set_capture_switch_all(elem, on ? 1 : 0) >= 0;
    }
    if (!snd_mixer_selem_has_playback_switch(elem))
        return false;
    return snd_mixer_selem_set_playback_switch_all(elem, on ? 1 : 0) >= 0;
}

bool SetVolume(const char* name, bool capture, int percent)
{
    Mixer mixer;
    snd_mixer_elem_t* elem = mixer.find(name);
    if (!elem)
        return false;
    long low = 0, high = 0;
    if (capture) {
        if (snd_mixer_selem_get_capture_volume_range(elem, &low, &high) < 0)
            return false;
        // The level is a share of the top of the range: with high 63 and 50 percent, 63 * 50 / 100
        // = 31; the low end of the range is not used.
        return snd_mixer_selem_set_capture_volume_all(elem, high * percent / 100) >= 0;
    }
    if (snd_mixer_selem_get_playback_volume_range(elem, &low, &high) < 0)
        return false;
    return snd_mixer_selem_set_playback_volume_all(elem, high * percent / 100) >= 0;
}

}  // namespace

const AudioControls* AudioControlsFor(int audioMode, int index)
{
    if (index < AUDIO_SPEAKER || index > AUDIO_MIC)
        return nullptr;
    const AudioControls* controls = audioMode == 1 ? &kMode1[index] : audioMode == 3 ? &kMode3[index] : nullptr;
    // An entry with neither a switch nor a volume, such as mode 3's headphone, is treated as
    // absent.
    if (!controls || (!controls->switches[0] && !controls->volume))
        return nullptr;
    return controls;
}

int AudioSetMute(int index, int mute)
{
    const AudioControls* controls = AudioControlsFor(AudioMode(), index);
    if (!controls || !controls->switches[0])
        return 0;
    // Every named switch is set, on when not muted; a failure on one switch does not change the
    // returned 1.
    for (const char* name : controls->switches)
        if (name)
            SetSwitch(name, controls->captureSwitch, mute == 0);
    return 1;
}

int AudioSetVolume(int index, int percent)
{
    const AudioControls* controls = AudioControlsFor(AudioMode(), index);
    if (!controls || !controls->volume)
        return 0;
    // Clamped to 0..100: 150 becomes 100.
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    // Zero mutes and any other level unmutes before the level itself is set.
    AudioSetMute(index, percent == 0);
    SetVolume(controls->volume, controls->captureVolume, percent);
    return 1;
}
