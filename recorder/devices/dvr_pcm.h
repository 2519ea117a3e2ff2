// Sound player (voice prompts and chimes by index) and mixer.
//
// STAND-INS until the sound player lands: each call notes itself
// (standin.h) and succeeds; nothing is played.
// Thread contract: DVRPCMPlayer_Play from any thread; open and close in the
// main thread.
#pragma once

struct DvrPcmPlayer;
typedef DvrPcmPlayer* DVRPCM_HANDLE;

DVRPCM_HANDLE DVRPCMPlayer_Open(int rate, int channels, int bits);
int DVRPCMPlayer_Play(DVRPCM_HANDLE player, int index, int stop, int wait);
void DVRPCMPlayer_Close(DVRPCM_HANDLE player);
int SetAlsaVolume(int index, int percent);
int SetAlsaMute(int kind, int mute);
