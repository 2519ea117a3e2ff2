// Puts the device services' calls into the call log of the stand-ins, so
// the core's tests read what the core asked of the LEDs, the UI link, the
// log, the MCU and the GPIO lines next to the stand-ins' calls, and can make
// a device call answer another result (standin::SetResult).
#pragma once

#include "dvr_devtrace.h"
#include "standin.h"

namespace zvtest {

inline long NoteDeviceCall(const char* name, const char* arguments, long result)
{
    if (arguments && *arguments)
        return standin::Call(name, result, "%s", arguments);
    return standin::Call(name, result);
}

inline void ObserveDevices()
{
    DvrDeviceSetObserver(NoteDeviceCall);
}

}  // namespace zvtest
