// User log client (lines to the log daemon).
//
// STAND-INS until the module lands: each call notes itself (standin.h)
// and succeeds; nothing else happens.
// Thread contract: see each caller; the stand-ins are safe from any thread.
#pragma once

int LogInit();
void LogStart();
void LogStop();
void LogExit();
int LogPut(const char* text);
int LogPutFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
