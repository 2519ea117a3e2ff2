// Sound player (chimes and voice prompts by index) and the codec's mixer.
//
// Sounds are raw signed 16-bit little-endian files under "/usr/pcm": entries
// 0 to 2 ("event.pcm", "beep.pcm", "coin.pcm") in every language, 3 to 22
// the prompts of the settings' language folder. A command task loads the
// file into the next of two buffers and opens the device; a play task
// writes it, so a new sound is loaded while the last one plays.
//
// Thread contract: DVRPCMPlayer_Play from any thread (one lock serialises
// the callers, held until a waiting call returns); open and close in the
// main thread. The command task owns the file reads and the device set-up,
// the play task the device while a sound plays; they hand over buffers and
// the device by semaphores. Mixer calls from the main thread.
#pragma once

struct DvrPcmPlayer;
typedef DvrPcmPlayer* DVRPCM_HANDLE;

enum {
    DVR_PCM_BUFFER_SIZE = 524288,  // longer files play their first part only
    DVR_PCM_LANGUAGES = 6,
    DVR_PCM_SOUNDS = 23,
    DVR_PCM_NAME_SIZE = 90,
};

DVRPCM_HANDLE DVRPCMPlayer_Open(int rate, int channels, int bits);
// Plays sound `index`; `stop` cuts the sound now playing, `wait` returns only
// when the sound has played out (30 s at most: then 0).
int DVRPCMPlayer_Play(DVRPCM_HANDLE player, int index, int stop, int wait);
void DVRPCMPlayer_Close(DVRPCM_HANDLE player);
// The file name of sound `index` in `language` ("ko/2-05.pcm"), or null.
const char* DVRPCMPlayer_SoundName(int language, int index);

// Mixer of card "default": 0 or a negative error.
int SetAlsaVolume(int index, int percent);  // 0 speaker, 1 headphone, 2 microphone boost
int SetAlsaMute(int kind, int mute);        // 0 speaker, 1 playback, 2 microphone
int SetAlsaMuteControl(int kind, const char* element, int mute);
