// Status LEDs.
//
// STAND-INS until the module lands: each call notes itself (standin.h)
// and succeeds; nothing else happens.
// Thread contract: see each caller; the stand-ins are safe from any thread.
#pragma once

int DVRInitLED();
void DVRDeInitLED();
int DVRModeLED(int pattern);
