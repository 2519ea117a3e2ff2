// STAND-INS: User log client (lines to the log daemon).
#include "dvr_log.h"

#include "standin.h"

#include <cstdarg>
#include <cstdio>

// Stand-ins keep the final signatures but use few of the arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

int LogInit()
{
    return static_cast<int>(standin::Call("LogInit", 1));
}

void LogStart()
{
    standin::Call("LogStart", 0);
}

void LogStop()
{
    standin::Call("LogStop", 0);
}

void LogExit()
{
    standin::Call("LogExit", 0);
}

int LogPut(const char* text)
{
    return static_cast<int>(standin::Call("LogPut", 1, "%s", text ? text : "(null)"));
}

// Formats into at most 99 characters, as the log client does.
int LogPutFormat(const char* format, ...)
{
    char text[100];
    va_list list;
    va_start(list, format);
    std::vsnprintf(text, sizeof text, format, list);
    va_end(list);
    return LogPut(text);
}
