// Test doubles of the sound player and mixer for the core's tests (see
// display_standin.cpp).
#include "dvr_pcm.h"

#include "standin.h"

// Only the player's address is used as a handle, never its field.
struct DvrPcmPlayer {
    int unused;
};

namespace {
// A single static player: every successful Open returns this same address.
DvrPcmPlayer g_player;
}

DVRPCM_HANDLE DVRPCMPlayer_Open(int rate, int channels, int bits)
{
    // A nonzero logged result yields the player and 0 yields null; the start-up test sets 0 to
    // reach the sound-player failure.
    return standin::Call("DVRPCMPlayer_Open", 1, "%d %d %d", rate, channels, bits) ? &g_player : nullptr;
}

int DVRPCMPlayer_Play(DVRPCM_HANDLE player, int index, int stop, int wait)
{
    // A null handle answers 0 without a log entry.
    if (!player)
        return 0;
    return static_cast<int>(standin::Call("DVRPCMPlayer_Play", 1, "%d %d %d", index, stop, wait));
}

void DVRPCMPlayer_Close(DVRPCM_HANDLE player)
{
    // Only a non-null handle is logged.
    if (player)
        standin::Call("DVRPCMPlayer_Close", 0);
}

int SetAlsaVolume(int index, int percent)
{
    return static_cast<int>(standin::Call("SetAlsaVolume", 0, "%d %d", index, percent));
}

int SetAlsaMute(int kind, int mute)
{
    return static_cast<int>(standin::Call("SetAlsaMute", 0, "%d %d", kind, mute));
}
