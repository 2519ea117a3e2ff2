// The codec's mixer: switches and volumes of ALSA simple elements.
#include "dvr_pcm.h"

#include "hvbbsetup.h"

#include <alsa/asoundlib.h>

#include <cstdio>

namespace {

// Sets switches and volumes of ALSA simple mixer elements on card "default". Each public call
// builds its own Mixer, which opens, attaches, registers the simple elements and loads, then finds
// an element by name at index 0; the destructor closes the handle on every return path.
// SetAlsaMute chooses the elements to switch from the app's audioMode. SetAlsaVolume mutes at 0
// percent and undoes that mute on the next positive value, then scales the percent into the
// element's own range.
struct Mixer {
    snd_mixer_t* handle = nullptr;
    ~Mixer()
    {
        if (handle)
            snd_mixer_close(handle);
    }
    // 0, or -1 open, -2 attach, -3 register, -4 load.
    int open()
    {
        // The handle is reset to null so the destructor does not close a failed open.
        if (snd_mixer_open(&handle, 0) < 0) {
            handle = nullptr;
            return -1;
        }
        if (snd_mixer_attach(handle, "default") < 0)
            return -2;
        if (snd_mixer_selem_register(handle, nullptr, nullptr) < 0)
            return -3;
        if (snd_mixer_load(handle) < 0)
            return -4;
        return 0;
    }
    snd_mixer_elem_t* find(const char* name)
    {
        snd_mixer_selem_id_t* id;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, name);
        return snd_mixer_find_selem(handle, id);
    }
};

// Mutes remembered by SetAlsaVolume(…, 0), undone by the next positive one.
bool g_playbackMuted = false;
// Set when SetAlsaVolume mutes at 0 percent and cleared by its next positive call.
bool g_micMuted = false;

const char* VolumeElement(int index)
{
    switch (index) {
    case 0:
        return "Speaker";
    case 1:
        return "Headphone";
    case 2:
        return "Mic1 Boost (+30dB)";
    default:
        return "NoItem";
    }
}

}  // namespace

int SetAlsaMuteControl(int kind, const char* element, int mute)
{
    Mixer mixer;
    int err = mixer.open();
    if (err)
        return err;
    snd_mixer_elem_t* elem = mixer.find(element);
    if (!elem)
        return -5;
    // A mute of 1 turns the switch off; any other value turns it on.
    int on = mute != 1;
    if (kind == 2)
        snd_mixer_selem_set_capture_switch_all(elem, on);
    else
        snd_mixer_selem_set_playback_switch_all(elem, on);
    return 0;
}

int SetAlsaMute(int kind, int mute)
{
    // Without an app instance the mode is 0, which matches neither branch, so nothing is switched
    // and 0 is returned.
    int mode = g_pBbAppInst ? static_cast<int>(g_pBbAppInst->audioMode) : 0;
    int result = 0;
    auto set = [&](int k, const char* element) {
        int err = SetAlsaMuteControl(k, element, mute);
        if (err)
            result = err;
    };
    const char* pga[] = {"Mic PGA AUX", "Mic PGA MICN", "Mic PGA MICP"};
    if (mode == 1) {
        switch (kind) {
        case 0:
            set(0, "Playback");
            set(0, "Playback");
            set(0, "RECMIXL Mixer Mic1");
            set(0, "RECMIXR Mixer Mic1");
            break;
        case 1:
            set(1, "Playback");
            set(1, "RECMIXL Mixer Mic1");
            set(1, "RECMIXR Mixer Mic1");
            break;
        case 2:
            set(2, "RECMIXL Mixer Mic1");
            set(2, "RECMIXR Mixer Mic1");
            break;
        default:
            break;
        }
    } else if (mode == 3) {
        if (kind == 0)
            set(0, "Speaker");
        // In mode 3 every kind 0 to 2 switches the three microphone PGA elements through their
        // playback switch.
        if (kind >= 0 && kind <= 2)
            for (const char* e : pga)
                set(0, e);
    }
    return result;
}

int SetAlsaVolume(int index, int percent)
{
    const char* name = VolumeElement(index);
    std::printf("++ %s\n", name);
    if (percent == 0) {
        SetAlsaMute(index, 1);
        if (index == 2)
            g_micMuted = true;
        else if (index == 0 || index == 1)
            g_playbackMuted = true;
    } else if (percent > 0) {
        if (index == 2 && g_micMuted) {
            SetAlsaMute(index, 0);
            g_micMuted = false;
        } else if ((index == 0 || index == 1) && g_playbackMuted) {
            SetAlsaMute(index, 0);
            g_playbackMuted = false;
        }
    }
    Mixer mixer;
    int err = mixer.open();
    if (err)
        return err;
    snd_mixer_elem_t* elem = mixer.find(name);
    if (!elem)
        return -5;
    long low = 0, high = 0;
    // Elements with a capture switch (such as the microphone boost) get their capture volume set;
    // all others get their playback volume set.
    if (snd_mixer_selem_has_capture_switch(elem)) {
        snd_mixer_selem_get_capture_volume_range(elem, &low, &high);
        // Integer scaling: a range of 0 to 63 at 50 percent gives 0 + 50*63/100 = 31.
        snd_mixer_selem_set_capture_volume_all(elem, low + percent * (high - low) / 100);
    } else {
        snd_mixer_selem_get_playback_volume_range(elem, &low, &high);
        snd_mixer_selem_set_playback_volume_all(elem, low + percent * (high - low) / 100);
    }
    std::printf("-- %s\n", name);
    return 0;
}
