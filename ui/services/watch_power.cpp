// The orderly power-down of the device: recorder or player stopped and
// reaped, the card unmounted, the lines switched off in order, then the MCU
// powers the board down, or the CPU is reset once external power returns.
#include "watch.h"

#include "service_wiring.h"

namespace {

enum { kDvrStop = 1, kDvrExit = 2, kPlayerStop = 1, kPlayerQuit = 2 };

struct PowerLine {
    int line;
    const char* name;
};

// Switched off in this order once the programs have ended.
constexpr PowerLine kPowerLines[] = {
    {108, "BACKLIGHT_ON"},
    {106, "GPS_PWR"},
    {107, "MEMS_PWR"},
    {109, "CAM_PWR"},
    {110, "MIPI_PWR"},
};

}  // namespace

void Watch::WaitForReport(std::int32_t id)
{
    ZVBBIpcMsg message;
    for (int tries = 0; tries < 1000; ++tries) {
        if (m_ports.channel->Receive(&message, 100) && message.id == id)
            return;
    }
}

void Watch::PowerDown(int mode)
{
    ServiceDevices& dev = *m_ports.devices;
    dev.McuWdtReset(30);
    dev.GpioSetValue(WATCH_LINE_CHG_OFF, 1);

    RecorderControl& recorder = m_ports.Recorder();
    PlayerControl& player = m_ports.Player();
    // A recorder that runs is stopped whatever it reports (still starting,
    // stopped for a restart): left alone it would lose its open file.
    if (recorder.Pid() > 0) {
        recorder.CtrlDvr(kDvrStop, nullptr);
        recorder.CtrlDvr(kDvrExit, nullptr);
        WaitForReport(ZVBB_UI_DVR_EXIT);
        dev.SleepMs(1000);
    } else if (player.Pid() > 0 && (player.Status() == 0 || player.Status() == 4)) {
        player.CtrlPlayer(kPlayerStop, nullptr);
        player.CtrlPlayer(kPlayerQuit, nullptr);
        WaitForReport(0x5009);
        dev.SleepMs(1000);
    } else {
        dev.SleepMs(3000);
    }

    dev.UnmountLazy("/mnt/mmc");
    for (const PowerLine& power : kPowerLines) {
        dev.GpioRequest(power.line, power.name);
        dev.GpioSetOutput(power.line, 0);
        dev.GpioFree(power.line);
    }
    dev.GpioSetValue(WATCH_LINE_PWR_EN, 0);

    if (mode != WATCH_POWER_LOST) {
        dev.McuPowerDown(mode);
        dev.Halt();
        dev.ExitProcess(0);
        return;
    }
    // Power lost: with the hold released the board goes off when the backup
    // runs out. Should external power come back first, start again.
    for (;;) {
        if (dev.GpioGetValue(WATCH_LINE_DC_DETECT) == 0) {
            dev.McuCpuReset();
            dev.Reboot();
        }
        dev.SleepMs(10);
    }
}
