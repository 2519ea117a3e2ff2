// The watch thread: start-up, the power input and rear camera, the MCU
// values with the safeguards and charging, and the watchdog tick.
#include "watch.h"
#include "util.h"

#include "program_ports.h"
#include "service_wiring.h"
#include "touch.h"

#include <cstdio>

namespace {

// Debounce and hold-off times, in milliseconds ("more than" each).
constexpr int kDebounceMs = 3000;
// Each hold-off is compared with "more than", so 59999 means a condition must last a full 60 s,
// 9999 gives a 10 s gap and 179999 three minutes.
constexpr int kSafeguardMs = 59999;
constexpr int kChargeOnHoldMs = 9999;
constexpr int kChargeOffHoldMs = 179999;
constexpr int kTickMs = 9999;
// The dvrMode value for parking; the temperature and voltage safeguards act only in this mode.
constexpr int kParking = 2;
constexpr int kChargeBatteryMax = 40;  // 0.1 V: charge at 4.0 V and below

void Say(ServiceDevices& devices, const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
    devices.LogPut(text);
}

}  // namespace

int Watch::Prepare()
{
    ServiceDevices& dev = *m_ports.devices;
    BbAppRecord& app = *m_ports.app;
    dev.LogStart();
    dev.LogPut("Power On");

    dev.GpioRequest(WATCH_LINE_DC_DETECT, "DC_DETECT");
    dev.GpioSetInput(WATCH_LINE_DC_DETECT);
    app.dcDetect = dev.GpioGetValue(WATCH_LINE_DC_DETECT);
    dev.GpioRequest(WATCH_LINE_PWR_EN, "PWR_EN");
    dev.GpioSetOutput(WATCH_LINE_PWR_EN, 1);
    dev.GpioRequest(WATCH_LINE_CHG_OFF, "CHG_OFF");
    dev.GpioSetOutput(WATCH_LINE_CHG_OFF, 1);
    app.charging = 0;

    // The decoder needs a moment to lock onto a camera after power-on.
    int video = dev.Tw9900DetectVideo();
    // Up to 29 more reads, 100 ms apart, about 2.9 s at most; the loop stops at the first reading
    // that is not 0, so an unreadable status (-1) is stored at once.
    for (int retry = 0; video == 0 && retry < 29; ++retry) {
        dev.SleepMs(100);
        video = dev.Tw9900DetectVideo();
    }
    app.rearCamera = video;

    // The channel is opened only once; a later Prepare leaves an open channel as it is.
    if (!m_channelOpen) {
        if (!m_ports.channel->Open()) {
            std::fprintf(stderr, "%s: Can't create IPC handler!\n", "WatchInit");
            return 0;
        }
        m_channelOpen = true;
    }
    return 1;
}

int Watch::Start()
{
    // Prepare runs on every call, but the thread starts only once: a second Start returns 1
    // without a new thread.
    if (!Prepare())
        return 0;
    if (m_threadStarted)
        return 1;
    // m_run is set before the thread exists so that Run's loop does not end before its first
    // cycle; it is cleared again if the thread cannot start.
    m_run = true;
    auto body = [](void* self) -> void* {
        static_cast<Watch*>(self)->Run();
        return nullptr;
    };
    if (!UtilStartThread(&m_thread, 0x40000, body, this)) {
        m_run = false;
        std::fprintf(stderr, "%s: Can't create watch thread!\n", "WatchInit");
        return 0;
    }
    m_threadStarted = true;
    return 1;
}

void Watch::Stop()
{
    // Clearing m_run ends Run after its current cycle, and join waits for that, so the channel and
    // lines are released only after the thread has stopped using them.
    m_run = false;
    if (m_threadStarted) {
        pthread_join(m_thread, nullptr);
        m_threadStarted = false;
    }
    if (!m_channelOpen)
        return;
    m_ports.channel->Close();
    m_channelOpen = false;
    ServiceDevices& dev = *m_ports.devices;
    dev.GpioFree(WATCH_LINE_CHG_OFF);
    dev.GpioFree(WATCH_LINE_PWR_EN);
    dev.GpioFree(WATCH_LINE_DC_DETECT);
    dev.LogStop();
}

void Watch::Run()
{
    while (m_run && Cycle()) {
    }
}

bool Watch::Cycle()
{
    m_now = m_ports.clock->NowMs();
    // One time stamp serves every timer in the cycle; the first step that returns false (a
    // power-down) skips the rest and ends the thread.
    if (!WatchPin() || !WatchMcu() || !WatchIpc())
        return false;
    // The first cycle always ticks; after that a tick goes out once more than 9999 ms have passed,
    // measured by difference so the counter's wrap cannot stop the ticks.
    if (!m_ticked || UiMsSince(m_now, m_lastTick) > static_cast<std::uint32_t>(kTickMs)) {
        PostUser(UI_USER_WATCHDOG, 0, 0);
        m_lastTick = m_now;
        m_ticked = true;
    }
    return true;
}

bool Watch::WatchPin()
{
    // While locked, neither the power input nor the camera is watched, and both timers keep
    // whatever state they had.
    if (m_locked)
        return true;
    ServiceDevices& dev = *m_ports.devices;
    BbAppRecord& app = *m_ports.app;
    int dcDetect = dev.GpioGetValue(WATCH_LINE_DC_DETECT);
    app.dcDetect = dcDetect;
    // A 1 on the input counts as lost power: the first such reading only starts the timer, and the
    // device powers down once the input has stayed 1 for more than 3000 ms. Any other reading
    // stops the timer.
    if (dcDetect == 1) {
        if (!m_powerLost.Running()) {
            m_powerLost.Start(m_now);
            return true;
        }
        if (!m_powerLost.RunMoreThan(m_now, kDebounceMs))
            return true;
        Say(dev, "Power Off");
        SafeguardNotice("CutOffMsg");
        PowerDown(WATCH_POWER_LOST);
        return false;
    }
    m_powerLost.Stop();

    // A changed reading, -1 included, has to hold for more than 3000 ms before it replaces
    // app.rearCamera; a reading back at the stored value stops the timer.
    int video = dev.Tw9900DetectVideo();
    if (video == app.rearCamera) {
        m_cameraChange.Stop();
        return true;
    }
    if (!m_cameraChange.Running()) {
        m_cameraChange.Start(m_now);
        return true;
    }
    if (!m_cameraChange.RunMoreThan(m_now, kDebounceMs))
        return true;
    m_cameraChange.Stop();
    app.rearCamera = video;
    // A camera that goes away only updates the status: the recorder keeps
    // its configuration until its next start.
    RecorderControl& recorder = m_ports.Recorder();
    // The recorder restarts only when it is running, reports status 0, records one channel and a
    // camera has appeared.
    if (recorder.Pid() > 0 && recorder.Status() == 0 && video == 1 && recorder.Channels() == 1) {
        Say(dev, "Rear Camera Connect");
        app.engineStopReported = 1;
        app.silentRestart = 1;
        recorder.RestartDvr();
    }
    return true;
}

bool Watch::WatchMcu()
{
    ServiceDevices& dev = *m_ports.devices;
    BbAppRecord& app = *m_ports.app;
    const BbSetupRecord& setup = *m_ports.setup;
    std::uint8_t byte = 0;

    // A failed read stores -1; the battery value is also kept locally because the input correction
    // and the charging rule below use it.
    app.mcuVersion = dev.McuGetVersion(&byte) ? byte : -1;
    const int battery = dev.McuGetBatteryVoltage(&byte) ? byte : -1;
    app.batteryVoltage = battery;
    // The MCU keeps the temperature as a signed byte: 0xFB is -5 degrees,
    // a winter morning, not 251. Validity is kept apart from the value, so
    // a reading of -1 degrees is not taken for a failed read either.
    signed char celsius = 0;
    const bool temperatureRead = dev.McuGetTemperature(&celsius) != 0;
    const int temperature = temperatureRead ? celsius : -1;
    app.temperature = temperature;

    int dcVoltage = -1;
    if (dev.McuGetDcVoltage(&byte)) {
        int v = byte;
        // Charging the backup battery loads the input.
        if (app.charging) {
            if (battery <= 38)
                v += 3;
            else if (battery == 39)
                v += 2;
            else if (battery == 40)
                v += 1;
        }
        dcVoltage = v + setup.voltCalibration;
    }
    app.dcVoltage = dcVoltage;

    // Charging goes on at 4.0 V or below and off above it. After the first switch, turning on
    // waits more than 10 s and turning off more than 3 minutes since the last switch, so a battery
    // near 40 does not toggle the line every cycle. This rule runs even while locked.
    if (battery >= 0) {
        const std::uint32_t sinceChange = UiMsSince(m_now, m_chargeChangeAt);
        if (!app.charging && battery <= kChargeBatteryMax
            && (!m_chargeChanged || sinceChange > static_cast<std::uint32_t>(kChargeOnHoldMs))) {
            dev.GpioSetValue(WATCH_LINE_CHG_OFF, 0);
            app.charging = 1;
            m_chargeChanged = true;
            m_chargeChangeAt = m_now;
        } else if (app.charging && battery > kChargeBatteryMax
            && (!m_chargeChanged || sinceChange > static_cast<std::uint32_t>(kChargeOffHoldMs))) {
            dev.GpioSetValue(WATCH_LINE_CHG_OFF, 1);
            app.charging = 0;
            m_chargeChanged = true;
            m_chargeChangeAt = m_now;
        }
    }

    // The safeguards below are skipped while locked; the atomic flag is read again before the
    // voltage step because the main thread may set it in between.
    if (m_locked)
        return true;

    if (temperatureRead) {
        const int cutOff = setup.tempCutOff;
        // Keep starts the timer only at the first hot reading, so the minute counts from that
        // point; a failed read leaves the timer as it was. Only the low byte of the wake-up
        // setting goes to the MCU.
        if (setup.tempGuard && app.dvrMode == kParking && temperature > cutOff) {
            m_overTemperature.Keep(m_now);
            if (m_overTemperature.RunMoreThan(m_now, kSafeguardMs)) {
                char line[100];
                std::snprintf(line, sizeof line, "Enter Blackbox Safe Mode! (%d / %d)", temperature, cutOff);
                Say(dev, line);
                SafeguardNotice("PowerDownTempMsg");
                dev.McuSetWakeupTemperature(setup.tempWakeUp & 0xFF);
                PowerDown(WATCH_OVER_TEMPERATURE);
                return false;
            }
        } else {
            // Also when parking ends or the guard is off: the next parking
            // needs its own full minute of heat.
            m_overTemperature.Stop();
        }
    }

    if (temperatureRead && setup.lcdSleepGuard) {
        const int onTemp = setup.lcdSleepOnTemp, offTemp = setup.lcdSleepOffTemp;
        char line[100];
        // Hysteresis: sleep at onTemp or above and wake below offTemp, each held for more than a
        // minute; a reading between the two stops the timer. On TV output the panel is left alone,
        // but lcdSleep and the touch lock still change.
        if (!app.lcdSleep && temperature >= onTemp) {
            m_lcdSleepChange.Keep(m_now);
            if (m_lcdSleepChange.RunMoreThan(m_now, kSafeguardMs)) {
                m_lcdSleepChange.Stop();
                app.lcdSleep = 1;
                std::snprintf(line, sizeof line, "Enter LCD Sleep Mode! (%d / %d)", temperature, onTemp);
                Say(dev, line);
                m_ports.touch->Lock();
                if (!m_ports.ui->OnTv()) {
                    UiDisplayLock display(*m_ports.ui);
                    dev.LcdBacklightOff();
                    dev.LcdEnterSleep();
                }
            }
        } else if (app.lcdSleep && temperature < offTemp) {
            m_lcdSleepChange.Keep(m_now);
            if (m_lcdSleepChange.RunMoreThan(m_now, kSafeguardMs)) {
                m_lcdSleepChange.Stop();
                std::snprintf(line, sizeof line, "Exit LCD Sleep Mode! (%d / %d)", temperature, offTemp);
                Say(dev, line);
                if (!m_ports.ui->OnTv()) {
                    m_ports.touch->SetHibernation(setup.lcdOffTime);
                    UiDisplayLock display(*m_ports.ui);
                    dev.LcdExitSleep();
                    dev.LcdBacklightOn();
                }
                m_ports.touch->Unlock();
                app.lcdSleep = 0;
            }
        } else {
            m_lcdSleepChange.Stop();
        }
    }

    if (m_locked)
        return true;

    if (dcVoltage >= 0) {
        const int cutOff = setup.voltCutOff;
        // Voltages are in tenths of a volt, so 118 prints as 11.8. A failed read (-1) skips the
        // check and leaves the timer as it was.
        if (setup.voltGuard && app.dvrMode == kParking && dcVoltage < cutOff) {
            m_lowVoltage.Keep(m_now);
            if (m_lowVoltage.RunMoreThan(m_now, kSafeguardMs)) {
                char line[100];
                std::snprintf(line, sizeof line, "Enter Car Battery Safe Mode! (%.1f / %.1f)", dcVoltage / 10.0,
                    cutOff / 10.0);
                Say(dev, line);
                SafeguardNotice("PowerDownVoltMsg");
                dev.McuSetWakeupVoltage(setup.voltWakeUp & 0xFF);
                PowerDown(WATCH_LOW_BATTERY);
                return false;
            }
        } else {
            m_lowVoltage.Stop();
        }
    }
    return true;
}

void Watch::SafeguardNotice(const char* popupKey)
{
    // Touch is locked and the picture is moved back to the LCD before the popup, so the popup
    // shows on the panel.
    m_ports.touch->Lock();
    BackToLcd();
    m_ports.ui->ShowPowerDownPopup(57, 38, popupKey);
}

void Watch::BackToLcd()
{
    if (m_ports.ui->OnTv())
        m_ports.ui->Tv2Lcd();
}

namespace {

Watch& ProgramWatch()
{
    // Built on first use from the ports UiServicePorts() holds at that moment; its destructor
    // stops the watch when the program exits.
    static Watch watch(UiServicePorts());
    return watch;
}

}  // namespace

int WatchInit()
{
    // The program ports are wired and the touch service exists before the watch is first built.
    // The settings check protects Prepare, which dereferences both records.
    UiServicesUseProgramPorts();
    UiTouchService();  // the watch locks and wakes the touch service
    ServicePorts& ports = UiServicePorts();
    if (!ports.setup || !ports.app) {
        std::fprintf(stderr, "%s: No settings store!\n", "WatchInit");
        return 0;
    }
    return ProgramWatch().Start();
}

int WatchExit()
{
    // Always 1; on a watch whose channel was never opened, Stop only clears m_run.
    ProgramWatch().Stop();
    return 1;
}

void WatchLock()
{
    ProgramWatch().Lock();
}

void WatchUnlock()
{
    ProgramWatch().Unlock();
}
