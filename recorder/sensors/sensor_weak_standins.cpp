// Weak stand-ins of what the sensor modules call in modules that have not
// landed yet: the engine library's lane-departure calls and the recording
// modes' motion times. Their real definitions replace these at link time;
// until then each notes its call (standin.h) and succeeds.
#include "app_blackbox.h"
#include "standin.h"
#include "zvdvr.h"

#define ZV_WEAK __attribute__((weak))

ZV_WEAK int ZVDVR_EnableLdws(ZVDVR_HANDLE, int on)
{
    return static_cast<int>(standin::Call("ZVDVR_EnableLdws", 1, "%d", on));
}

ZV_WEAK int ZVDVR_GetStateLdws(ZVDVR_HANDLE, int* state)
{
    if (state)
        *state = static_cast<int>(standin::Call("ZVDVR_GetStateLdws", 0));
    return 1;
}

ZV_WEAK int ZVDVR_GetValueLdws(ZVDVR_HANDLE, int id, std::int32_t* value)
{
    if (value)
        *value = static_cast<std::int32_t>(standin::Call("ZVDVR_GetValueLdws", 0, "%d", id));
    return 1;
}

ZV_WEAK int ZVDVR_SetValueLdws(ZVDVR_HANDLE, int id, std::int32_t value)
{
    return static_cast<int>(standin::Call("ZVDVR_SetValueLdws", 1, "%d %d", id, value));
}

ZV_WEAK int ZVDVR_ResetLdws(ZVDVR_HANDLE, int mode)
{
    return static_cast<int>(standin::Call("ZVDVR_ResetLdws", 1, "%d", mode));
}

ZV_WEAK void BboxAppSetMotionDetectTime(std::uint32_t time)
{
    standin::Call("BboxAppSetMotionDetectTime", 0, "%u", time);
}

ZV_WEAK void BboxAppSetNoMotionDetectTime(std::uint32_t time)
{
    standin::Call("BboxAppSetNoMotionDetectTime", 0, "%u", time);
}
