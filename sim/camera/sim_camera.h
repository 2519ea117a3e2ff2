// The simulator's camera module: boardctl commands that change the world
// in front of the cameras, and the rear camera's video status in
// "/proc/tw9900_cif1".
#pragma once

#include "sim_registry.h"

#include <functional>
#include <string>

// How a camera notice reaches "/dev/input/event0" (default: SimInjectKey).
using SimKeyInjector = std::function<void(int code, int value)>;

void SimCameraRegister(SimRegistry& registry, SimKeyInjector injectKey = SimKeyInjector());

// Plugs or unplugs a camera (0 front, 1 rear). Unplugging sends the
// camera's notice key (183 front, 206 rear) press and release; the rear
// camera's presence is written to "/proc/tw9900_cif1".
void SimCameraPlug(int camera, bool plugged, const SimKeyInjector& injectKey);

// Shows a file of raw I420 frames (at the size the recorder opens the
// camera with) in place of the scene, or the scene again for "scene".
SimCommandResult SimCameraUseSource(int camera, const std::string& file);
