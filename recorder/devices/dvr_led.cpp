// The status LEDs and their blink task (see dvr_led.h).
#include "dvr_led.h"

#include "app_gpio.h"
#include "dvr_devtrace.h"
#include "dvr_task.h"
#include "dvr_time.h"
#include "hvbbsetup.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

const int kLines[DVR_LED_COUNT] = {19, 20, 21, 40};
const int kLit = 0;
const int kDark = 1;

struct Led {
    bool blinking = false;
    int phase = 0;     // the level the next toggle drives
    int level = kDark; // the level last driven
    long last = 0;     // time of the last toggle
    int duration[2] = {0, 0};  // indexed by the level being shown
};

std::mutex g_lock;
// Wakes the blink task when a pattern changes or the task is to end; it
// otherwise sleeps until the next toggle is due.
std::condition_variable g_wake;
Led g_leds[DVR_LED_COUNT];
bool g_linesOpen = false;
pthread_t g_task;
bool g_taskRunning = false;
std::atomic<bool> g_run{false};

// Callers hold g_lock.
void Drive(int led, int level)
{
    g_leds[led].level = level;
    gpio_drive(kLines[led], level);
}

void Steady(int led, int level)
{
    g_leds[led].blinking = false;
    Drive(led, level);
}

// Starts `led` blinking, in step with a LED that already blinks (the first
// of 0..3), so that the lights flash together. `invert` puts it in the
// opposite phase of the one it copies.
void Blink(int led, int lit, int dark, bool invert = false)
{
    Led& l = g_leds[led];
    l.duration[kLit] = lit;
    l.duration[kDark] = dark;
    if (l.blinking)
        return;
    const Led* model = nullptr;
    for (const Led& other : g_leds)
        if (&other != &l && other.blinking) {
            model = &other;
            break;
        }
    long now = DVRGetmsTime();
    if (model) {
        l.phase = invert ? 1 - model->phase : model->phase;
        l.last = model->last;
        Drive(led, 1 - l.phase);
    } else {
        // A fresh blink lights at once and goes dark after its lit time.
        l.phase = invert ? kLit : kDark;
        l.last = now;
        Drive(led, 1 - l.phase);
    }
    l.blinking = true;
}

void SecuritySteady()
{
    int option = g_pBbSetupInst ? static_cast<int>(g_pBbSetupInst->ledOption2) : 0;
    if (option == 1) {
        Steady(2, kLit);
        Steady(3, kDark);
    } else if (option == 2) {
        Steady(2, kDark);
        Steady(3, kLit);
    }
}

void SecurityBlink(int ms)
{
    int option = g_pBbSetupInst ? static_cast<int>(g_pBbSetupInst->ledOption2) : 0;
    if (option == 1) {
        Blink(2, ms, ms);
        Steady(3, kDark);
    } else if (option == 2) {
        Steady(2, kDark);
        Blink(3, ms, ms);
    } else {
        // Both alternate: restart them together so their phases oppose.
        g_leds[2].blinking = false;
        g_leds[3].blinking = false;
        Blink(2, ms, ms);
        Blink(3, ms, ms, true);
    }
}

// Callers hold g_lock.
void TickLocked(long nowMs)
{
    for (int led = 0; led < DVR_LED_COUNT; ++led) {
        Led& l = g_leds[led];
        if (!l.blinking || DVRmsSince(nowMs, l.last) <= l.duration[l.level == kLit ? kLit : kDark])
            continue;
        Drive(led, l.phase);
        l.last = nowMs;
        l.phase = 1 - l.phase;
    }
}

// Milliseconds until the next toggle is due (1 to 100); callers hold g_lock.
long UntilNextMs(long nowMs)
{
    long next = 100;
    for (const Led& l : g_leds) {
        if (!l.blinking)
            continue;
        long due = l.duration[l.level == kLit ? kLit : kDark] + 1 - DVRmsSince(nowMs, l.last);
        next = std::min(next, std::max(1L, due));
    }
    return next;
}

void* LedTask(void*)
{
    std::unique_lock<std::mutex> hold(g_lock);
    while (g_run.load()) {
        long now = DVRGetmsTime();
        TickLocked(now);
        g_wake.wait_for(hold, std::chrono::milliseconds(UntilNextMs(now)));
    }
    return nullptr;
}

}  // namespace

int DvrLedOpenLines()
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (int led = 0; led < DVR_LED_COUNT; ++led) {
        char name[16];
        std::snprintf(name, sizeof name, "LED%d", led);
        if (gpio_request(kLines[led], name) != 0 || gpio_direction_output(kLines[led], kDark) != 0) {
            std::printf("GPIO #%d request fail (LED%d)\n", kLines[led], led);
            return 0;
        }
        g_leds[led] = Led();
    }
    g_linesOpen = true;
    return 1;
}

int DVRInitLED()
{
    DvrDeviceNote("DVRInitLED", 1);
    if (!DvrLedOpenLines())
        return 0;
    if (g_taskRunning)
        return 1;
    g_run = true;
    int rc = DvrTaskStart(&g_task, LedTask, nullptr, 8 * 1024);
    if (rc != 0) {
        g_run = false;
        std::printf("DVRInitLED task create failed (%d)\n", rc);
        return 0;
    }
    g_taskRunning = true;
    return 1;
}

void DVRDeInitLED()
{
    DvrDeviceNote("DVRDeInitLED", 0);
    if (g_taskRunning) {
        {
            std::lock_guard<std::mutex> hold(g_lock);
            g_run = false;
        }
        g_wake.notify_all();
        pthread_join(g_task, nullptr);
        g_taskRunning = false;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_linesOpen)
        return;
    Steady(0, 1);
    Steady(1, 1);
    Steady(2, 0);
    Steady(3, 0);
    for (int line : kLines)
        gpio_free(line);
    g_linesOpen = false;
}

int DVRModeLED(int pattern)
{
    DvrDeviceNote("DVRModeLED", 1, "%d", pattern);
    std::lock_guard<std::mutex> hold(g_lock);
    switch (pattern) {
    case 0: Steady(0, kLit); break;
    case 1: Blink(0, 500, 500); break;
    case 2: Steady(0, kDark); break;
    case 3: Blink(1, 500, 500); break;
    case 4: Steady(1, kLit); break;
    case 5: Steady(1, kDark); break;
    case 6: SecuritySteady(); break;
    case 7: SecurityBlink(g_pBbSetupInst ? static_cast<int>(g_pBbSetupInst->ledOption1) : 500); break;
    case 8: SecurityBlink(100); break;
    case 9:
        Steady(2, kDark);
        Steady(3, kDark);
        break;
    case 10:
        for (int led = 0; led < DVR_LED_COUNT; ++led)
            Steady(led, kLit);
        break;
    case 11:
        for (int led = 0; led < DVR_LED_COUNT; ++led)
            Steady(led, kDark);
        break;
    default: break;
    }
    g_wake.notify_all();  // a new blink is timed from now
    return 1;
}

void DvrLedTick(long nowMs)
{
    std::lock_guard<std::mutex> hold(g_lock);
    TickLocked(nowMs);
}

void DvrLedGet(int led, DvrLedInfo* info)
{
    if (!info || led < 0 || led >= DVR_LED_COUNT)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    info->blinking = g_leds[led].blinking ? 1 : 0;
    info->level = g_leds[led].level;
    info->duration[0] = g_leds[led].duration[0];
    info->duration[1] = g_leds[led].duration[1];
}
