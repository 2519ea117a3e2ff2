// The recorder's client of the log daemon "/usr/bin/hvlog": user log lines
// on channel 0xA103. In the stand-alone setting the recorder starts and
// ends the daemon itself; in the UI setting bbui does.
//
// Thread contract: any thread may put lines (the channel handle is only
// read after LogInit); LogInit and LogExit belong to the main thread.
#pragma once

int LogInit();
void LogStart();
void LogStop();
void LogExit();
// 1 when the line was handed to the channel. Lines longer than 255
// characters are cut so that the text and its NUL fit the record.
int LogPut(const char* text);
// Formats into at most 99 characters and puts the line.
int LogPutFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
