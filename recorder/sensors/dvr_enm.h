// Event and motion messenger of the parking period.
//
// STAND-INS until the module lands: each call notes itself (standin.h)
// and succeeds; nothing else happens.
// Thread contract: see each caller; the stand-ins are safe from any thread.
#pragma once

int EnmInit();
void EnmClear();
void EnmExit();
// Paths of event and parking files named or recycled in parking mode.
void EnmAddEvt(const char* path);
void EnmAddMot(const char* path);
void EnmDelEvt(const char* path);
void EnmDelMot(const char* path);
