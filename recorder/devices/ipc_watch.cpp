// The watches of the IPC task, one pass at a time: external power, ACC,
// TV-out, the MCU's readings, backup battery charging, the temperature and
// car-battery safeguards, the watchdog and the format reminder.
#include "dvr_ipc.h"

#include "app_blackbox.h"
#include "app_gpio.h"
#include "app_util.h"
#include "dvr_log.h"
#include "dvr_mcu.h"
#include "dvr_time.h"
#include "hvbbsetup.h"
#include "ipc_internal.h"

#include "board.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

// A condition that must hold for longer than a time before it counts.
struct Hold {
    bool running = false;
    long since = 0;
    // True once the condition has held for more than `limitMs`.
    bool For(bool condition, long now, long limitMs)
    {
        if (!condition) {
            running = false;
            return false;
        }
        if (!running) {
            running = true;
            since = now;
        }
        return DVRmsSince(now, since) > limitMs;
    }
    void Cancel() { running = false; }
};

struct Watch {
    Hold dc, acc, tvout, temp, volt;
    // Times of the clock are compared by their 32-bit difference only, and
    // none is taken as "long ago": the clock may read anything at start
    // (negative once it is 24.86 days past boot).
    bool chargeSwitched = false;
    long lastChargeSwitch = 0;
    bool kicked = false;
    long lastKick = 0;
    bool dateSeen = false;
    int lastDate = 0;  // year * 10000 + month * 100 + day
    int remindersArmed = 0;
    bool reminderPlayed = false;
    long lastReminder = 0;
    bool temperatureRead = false;  // the last reading of the temperature worked
};

std::mutex g_lock;  // the watch state: the task, and the acknowledge from its handler
Watch g_watch;

bool StandAlone()
{
    return BboxAppisStandAloneMode() != 0;
}

// An event records (sub-status 9). Asked without the status print of
// BboxAppisEventRecording: the task asks ten times a second.
bool EventRecording()
{
    return BboxAppGetSubStatus() == 9;
}

void ToUi(int id)
{
    if (!StandAlone())
        DVRIPCToUISend(id);
}

int Reading(int (*get)(unsigned char*))
{
    unsigned char value = 0;
    return get(&value) ? value : -1;
}

// Callers hold g_lock. Returns false when the board powers off.
bool ExternalPower(long now)
{
    int dc = gpio_get_value(GPIO_LINE_DC);
    g_pBbAppInst->dcDetect = dc == 1 ? 1 : 0;
    if (!g_watch.dc.For(dc == 1, now, 2999))
        return true;
    std::printf("Power Off\n");
    LogPut("Power Off");
    IpcPost(DVR_STOP);
    // No code: the daemon waits for the power and restarts.
    IpcPost(DVR_EXIT);
    return false;
}

void Acc(long now)
{
    bool watched = g_MsgReadyFlag && !EventRecording() && g_pBbAppInst->dcDetect == 0;
    if (!watched) {
        g_watch.acc.Cancel();
        return;
    }
    int acc = gpio_get_value(GPIO_LINE_ACC);
    if (acc < 0 || !g_watch.acc.For(acc != g_pBbAppInst->accInput, now, 999))
        return;
    g_watch.acc.Cancel();
    g_pBbAppInst->accInput = acc;
    std::printf("ACC pin change (%d)\n", acc);
    LogPutFormat("ACC is %s", acc ? "high" : "low");
    if (acc == 1 && g_pBbAppInst->dvrMode == 2)
        IpcPost(DVR_GSENSOR_MOVEMENT_OUT);
    else if (acc == 0 && g_pBbAppInst->dvrMode == 1)
        IpcPostInt(DVR_GSENSOR_MOVEMENT_IN, 0);
}

void Tvout(long now)
{
    int tv = gpio_get_value(GPIO_LINE_TVOUT);
    if (tv < 0 || !g_watch.tvout.For(tv != g_pBbAppInst->tvoutInput, now, 499))
        return;
    g_watch.tvout.Cancel();
    g_pBbAppInst->tvoutInput = tv;
    IpcPost(tv == 0 ? DVR_TVOUT_DETECTED : DVR_TVOUT_REMOVED);
}

void Readings()
{
    BbAppRecord& app = *g_pBbAppInst;
    app.mcuVersion = Reading(McuGetVersion);
    app.batteryVoltage = Reading(McuGetBatteryVoltage);
    // The temperature register is a signed byte (two's complement): 251 is
    // -5 degrees, a winter morning, not a hot board.
    unsigned char temperature = 0;
    g_watch.temperatureRead = McuGetTemperature(&temperature) != 0;
    app.temperature = g_watch.temperatureRead ? static_cast<signed char>(temperature) : -1;
    int dc = Reading(McuGetDcVoltage);
    if (dc < 0) {
        app.dcVoltage = -1;
        return;
    }
    dc += g_pBbSetupInst->voltCalibration;
    if (app.charging) {
        int battery = app.batteryVoltage;
        dc += battery < 39 ? 3 : battery == 39 ? 2 : battery == 40 ? 1 : 0;
    }
    app.dcVoltage = dc;
}

void Charging(long now)
{
    BbAppRecord& app = *g_pBbAppInst;
    int battery = app.batteryVoltage;
    if (battery < 0)
        return;
    bool switchable = !g_watch.chargeSwitched;
    if (app.charging && battery > 40 && (switchable || DVRmsSince(now, g_watch.lastChargeSwitch) > 179999)) {
        gpio_set_value(GPIO_LINE_CHG_OFF, 1);
        app.charging = 0;
        g_watch.lastChargeSwitch = now;
    } else if (!app.charging && battery <= 40 && (switchable || DVRmsSince(now, g_watch.lastChargeSwitch) > 9999)) {
        gpio_set_value(GPIO_LINE_CHG_OFF, 0);
        app.charging = 1;
        g_watch.lastChargeSwitch = now;
    } else {
        return;
    }
    g_watch.chargeSwitched = true;
}

// Returns false when a safeguard powers the board down.
bool Safeguards(long now)
{
    const BbAppRecord& app = *g_pBbAppInst;
    const BbSetupRecord& setup = *g_pBbSetupInst;
    bool parked = app.dvrMode == 2;
    int temperature = app.temperature;
    // A failed reading (-1, also a temperature) is no heat either.
    bool hot = g_watch.temperatureRead && temperature > static_cast<int>(setup.tempCutOff);
    if (g_watch.temp.For(setup.tempGuard && parked && hot, now, 59999)) {
        std::printf("Enter Blackbox Safe Mode! (%d / %d)\n", temperature, static_cast<int>(setup.tempCutOff));
        LogPutFormat("Enter Blackbox Safe Mode! (%d / %d)", temperature, static_cast<int>(setup.tempCutOff));
        McuSetWakeupTemperature(setup.tempWakeUp & 0xFF);
        IpcPost(DVR_STOP);
        IpcPostInt(DVR_EXIT, 1);
        return false;
    }
    // A failed reading (-1) is no low battery: a broken MCU link must not
    // power the camera down.
    int dc = app.dcVoltage;
    if (g_watch.volt.For(setup.voltGuard && parked && dc >= 0 && dc < setup.voltCutOff, now, 59999)) {
        std::printf("Enter Car Battery Safe Mode! (%.1f / %.1f)\n", dc / 10.0, setup.voltCutOff / 10.0);
        LogPutFormat("Enter Car Battery Safe Mode! (%.1f / %.1f)", dc / 10.0, setup.voltCutOff / 10.0);
        McuSetWakeupVoltage(setup.voltWakeUp & 0xFF);
        IpcPost(DVR_STOP);
        IpcPostInt(DVR_EXIT, 2);
        return false;
    }
    return true;
}

void Reminder(long now)
{
    BbSetupRecord& setup = *g_pBbSetupInst;
    bool watched = g_MsgReadyFlag && g_pBbAppInst->dvrMode == 1 && !EventRecording();
    if (watched) {
        time_t seconds = board_time();
        std::tm local {};
        localtime_r(&seconds, &local);
        int date = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
        if (!g_watch.dateSeen || date != g_watch.lastDate) {
            g_watch.dateSeen = true;
            g_watch.lastDate = date;
            DvrDate d {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
            int day = CalcDays(&d);
            bool changed = false;
            if (day < setup.lastDay) {
                setup.lastDay = day;
                changed = true;
            } else if (day > setup.lastDay) {
                setup.lastDay = day;
                setup.dayCount = setup.dayCount + 1;
                changed = true;
            }
            if (changed)
                ToUi(ZVBB_UI_SETUP_CHANGED);
            if (setup.formatReminder && setup.dayCount > setup.formatReminderDays) {
                ToUi(ZVBB_UI_FORMAT_REMINDER);
                g_watch.remindersArmed = 4;
                g_watch.reminderPlayed = false;
            }
        }
    }
    if (g_watch.remindersArmed > 0 && (!g_watch.reminderPlayed || DVRmsSince(now, g_watch.lastReminder) >= 20000)) {
        IpcPost(DVR_PCM_REMINDER);
        g_watch.remindersArmed--;
        g_watch.reminderPlayed = true;
        g_watch.lastReminder = now;
    }
}

}  // namespace

int DvrIpcWatchPass(long now)
{
    if (!g_pBbAppInst || !g_pBbSetupInst)
        return 1;
    std::lock_guard<std::mutex> hold(g_lock);
    IpcSharedReads shared;
    bool standAlone = StandAlone();
    bool powerAway = false;
    if (standAlone) {
        if (!ExternalPower(now))
            return 0;
        powerAway = g_pBbAppInst->dcDetect == 1;
    }
    if (!powerAway) {
        Acc(now);
        Tvout(now);
    } else {
        g_watch.acc.Cancel();
        g_watch.tvout.Cancel();
    }
    if (standAlone) {
        Readings();
        Charging(now);
        if (!Safeguards(now))
            return 0;
        if (!g_watch.kicked || DVRmsSince(now, g_watch.lastKick) > 9999) {
            IpcPost(DVR_WDT_KICK);
            g_watch.kicked = true;
            g_watch.lastKick = now;
        }
    }
    Reminder(now);
    return 1;
}

void DvrIpcResetWatch()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_watch = Watch();
}

int DvrIpcRemindersArmed()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_watch.remindersArmed;
}

void IpcDisarmReminders()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_watch.remindersArmed = 0;
}
