// Replacements for tests, benchmarks and tools: frames from a source other
// than the board camera, sound from a GStreamer source other than ALSA.
// Call before ZVDVR_Record.
#pragma once

#include "frame_source.h"
#include "zvdvr.h"

#include <string>

namespace zvdvr {

bool SetFrameSourceFactory(ZVDVR_HANDLE handle, FrameSourceFactory factory);
// A GStreamer source description ("audiotestsrc is-live=true"); "" = ALSA "default".
bool SetAudioSource(ZVDVR_HANDLE handle, const std::string& launch);

}  // namespace zvdvr
