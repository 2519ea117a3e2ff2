// The audio service: the codec's mixer switches and volumes through the
// ALSA simple mixer of the card "default", and raw 16-bit sound files
// played through the "default" PCM on a thread of its own (the key beep).
// The codec variant is the shared status field `audioMode`: 1 and 3 name
// different controls; any other value makes every mixer call do nothing.
//
// Thread contract: mixer calls run on the caller's thread (the main
// thread). The playback thread owns the PCM device and the play buffer;
// AudioPlayPCM, AudioStopPCM and AudioExit are called from one thread.
#pragma once

enum AUDIO_INDEX {
    AUDIO_SPEAKER = 0,
    AUDIO_HEADPHONE = 1,
    AUDIO_MIC = 2,
};

enum { AUDIO_PLAY_BUFFER_SIZE = 0x80000 };  // longer files are cut here

int AudioInit(int rate, int channels, int bits);
int AudioExit();
// Switches `index` off (mute non-zero) or on; 1 when the codec has such a
// switch.
int AudioSetMute(int index, int mute);
// Switches `index` off at 0 % and on otherwise, then sets its volume to
// `percent` of the control's maximum; 0 when the codec has no such control.
int AudioSetVolume(int index, int percent);
// Starts playing the raw file `path`: 1, or 0 when `path` is null, a
// playback has not been stopped yet, or the thread cannot be created.
int AudioPlayPCM(const char* path);
// Stops the playback and waits for its thread; 0.
int AudioStopPCM();

// Mixer controls of one codec variant for one AUDIO_INDEX (no control: null).
struct AudioControls {
    const char* switches[3];  // on/off switches, null-terminated
    bool captureSwitch;       // the switches are capture switches
    const char* volume;       // volume control
    bool captureVolume;       // the volume is a capture volume
};
// The controls of `index` for `audioMode`, or null when there are none.
const AudioControls* AudioControlsFor(int audioMode, int index);
