// G-sensor task: impact and movement detection.
//
// STAND-INS until the module lands: each call notes itself (standin.h)
// and succeeds; nothing else happens.
// Thread contract: see each caller; the stand-ins are safe from any thread.
#pragma once

#include "dvr_message.h"

int GSensorManageStart(DVR_MSG_HANDLE queue);
void GSensorManageStop();
