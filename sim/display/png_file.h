// PNG files of composed frames (screenshots), through libpng.
#pragma once

#include "compositor.h"

#include <string>

// Writes an 8-bit RGB PNG; false (with `error` set) on failure.
bool SimWritePng(const std::string& path, const SimFrame& frame, std::string* error);
// Reads an 8-bit RGB or RGBA PNG into a frame; false on failure.
bool SimReadPng(const std::string& path, SimFrame* frame);
