// Event and motion messenger of the parking period.
//
// STAND-INS until the module lands: each call notes itself (standin.h)
// and succeeds; nothing else happens.
// Thread contract: see each caller; the stand-ins are safe from any thread.
#pragma once

int EnmInit();
void EnmClear();
void EnmExit();
