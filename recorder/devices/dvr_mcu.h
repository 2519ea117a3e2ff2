// MCU link: watchdog, power-down, reset.
//
// STAND-INS until the module lands: each call notes itself (standin.h)
// and succeeds; nothing else happens.
// Thread contract: see each caller; the stand-ins are safe from any thread.
#pragma once

int McuInit();
void McuExit();
int McuWdtReset(int seconds);
int McuCpuReset();
int McuPowerDown(int code);
