// Lane departure warning glue.
//
// STAND-INS until the module lands: each call notes itself (standin.h)
// and succeeds; nothing else happens.
// Thread contract: see each caller; the stand-ins are safe from any thread.
#pragma once

void DvrLdwsInit(void* engine);
int DvrLdwsEnable(void* engine, void* queue, int on);
int DvrLdwsGetState(void* engine, int* out);
// Engine callbacks of the lane departure warning (engine threads).
struct ZVDVR_LDWS_INFO;
int DvrLdwsNone(ZVDVR_LDWS_INFO* info);
int DvrLdwsWarningLeft(ZVDVR_LDWS_INFO* info);
int DvrLdwsWarningRight(ZVDVR_LDWS_INFO* info);
int DvrLdwsCalibrationTimeout(void);
