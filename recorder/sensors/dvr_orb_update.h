// The external USB camera module: firmware offered through the vendor
// extension unit of its UVC video device, its firmware version, finding
// its video device nodes when the configured ones are missing, and waiting
// for it to come up before recording starts.
//
// Thread contract: main thread (start-up).
#pragma once

#include "dvr_config.h"

enum {
    ORB_OP_FIRMWARE_DOWNLOAD = 3,  // argument: the image path
    ORB_OP_FIRMWARE_VERSION = 8,   // argument: 3 bytes (major, minor, patch) or null
};

// One operation on the module at `device`: 1 on success, 0 on failure.
// A download offers the image (deleted once the module took it whole) and
// then reads the module's version; operations other than download and
// version set the selector of the same number to `argument`'s four bytes
// (or `value` without one).
int DevUpdateViaUSB(const char* device, int operation, int value, void* argument);
// Finds missing device nodes of the module and rewrites the paths (in
// place and in `media`'s channel fields): 1 when both are known afterwards.
int OrbGetDeviceNum(char* previewPath, char* streamPath, DvrMediaParam* media);
// Waits (about 5 s at most) for the module's stream device to open.
int OrbConnectWait(const char* streamPath);

// Image size limits: a file outside them is not offered (and kept).
enum { ORB_IMAGE_MIN = 1024, ORB_IMAGE_MAX = 16 * 1024 * 1024 };
