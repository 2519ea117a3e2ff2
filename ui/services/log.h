// The log client: starts the log daemon "/usr/bin/hvlog" and sends it the
// user log lines over the log channel (0xA103).
//
// Thread contract: any thread may send; LogInit and LogExit run on the
// main thread, before the other threads start and after they ended.
#pragma once

int LogInit();
// Asks the daemon to end and waits for it (2 s at most, then SIGQUIT).
int LogExit();
int LogStart();
int LogStop();
// Sends one line; texts above 255 characters are cut. 1, or 0 when the
// channel refused it.
int LogPut(const char* text);
// Formats at most 99 characters and sends them as LogPut.
int LogPutFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
