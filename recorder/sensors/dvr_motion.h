// Motion task and parking requests.
//
// STAND-INS until the module lands: each call notes itself (standin.h)
// and succeeds; nothing else happens.
// Thread contract: see each caller; the stand-ins are safe from any thread.
#pragma once

#include "dvr_message.h"

int DvrMotionTaskStart(DVR_MSG_HANDLE queue);
void DvrMotionTaskStop();
void DvrMotionTimeClear();
int DVRParkingcheckStart();
// Engine callbacks: motion seen / no motion (engine threads).
int DvrMotionDetected(void);
int DvrNoMotion(void);
