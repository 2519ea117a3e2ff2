// Test doubles of the upgrade and card helpers for the core's tests (see
// display_standin.cpp).
#include "app_upgrade.h"

#include "standin.h"

int BboxAppUpgrade()
{
    return static_cast<int>(standin::Call("BboxAppUpgrade", 0));
}

pid_t start_sdmonitor_process(int, int key)
{
    return static_cast<pid_t>(standin::Call("start_sdmonitor_process", 0, "%04x", key));
}

int start_chk_fragment_process(int, int key)
{
    return static_cast<int>(standin::Call("start_chk_fragment_process", 1, "%04x", key));
}

int is_ready(const char* device)
{
    return static_cast<int>(standin::Call("is_ready", 0, "%s", device ? device : "(null)"));
}

void tune_dirtyratio_for_alltime()
{
    standin::Call("tune_dirtyratio_for_alltime", 0);
}
