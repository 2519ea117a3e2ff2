// External camera update over USB.
//
// STAND-INS until the module lands: each call notes itself (standin.h)
// and succeeds; nothing else happens.
// Thread contract: see each caller; the stand-ins are safe from any thread.
#pragma once

#include "dvr_config.h"

int DevUpdateViaUSB(const char* device, int operation, int value, void* argument);
int OrbGetDeviceNum(char* previewPath, char* streamPath, DvrMediaParam* media);
int OrbConnectWait(const char* streamPath);
