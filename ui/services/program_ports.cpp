// The program's toolkit and channel ports of the device threads.
#include "program_ports.h"

#include "service_wiring.h"

#include "gpio.h"
#include "lcd.h"
#include "log.h"
#include "mcu.h"
#include "util.h"

#include "board.h"
#include "hvbbsetup.h"
#include "rvx_app.h"
#include "zvbbipc.h"

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

// Atomic because the screens store it and the watch thread loads it.
std::atomic<void (*)(int, int, const char*)> g_showPowerDownPopup {nullptr};

}  // namespace

// Each forwarder needs the :: prefix, since the member of the same name would otherwise call
// itself.
int BoardServiceDevices::GpioRequest(int line, const char* name) { return ::GpioRequest(line, name); }
int BoardServiceDevices::GpioFree(int line) { return ::GpioFree(line); }
int BoardServiceDevices::GpioSetInput(int line) { return ::GpioSetInput(line); }
int BoardServiceDevices::GpioSetOutput(int line, int level) { return ::GpioSetOutput(line, level); }
int BoardServiceDevices::GpioGetValue(int line) { return ::GpioGetValue(line); }
int BoardServiceDevices::GpioSetValue(int line, int level) { return ::GpioSetValue(line, level); }
int BoardServiceDevices::McuGetVersion(std::uint8_t* value) { return ::McuGetVersion(value); }
int BoardServiceDevices::McuGetBatteryVoltage(std::uint8_t* value) { return ::McuGetBatteryVoltage(value); }
int BoardServiceDevices::McuGetTemperature(signed char* celsius) { return ::McuGetTemperature(celsius); }
int BoardServiceDevices::McuGetDcVoltage(std::uint8_t* value) { return ::McuGetDcVoltage(value); }
int BoardServiceDevices::McuWdtReset(int seconds) { return ::McuWdtReset(seconds); }
int BoardServiceDevices::McuCpuReset() { return ::McuCpuReset(); }
int BoardServiceDevices::McuPowerDown(int mode) { return ::McuPowerDown(mode); }
int BoardServiceDevices::McuSetWakeupTemperature(int value) { return ::McuSetWakeupTemperature(value); }
int BoardServiceDevices::McuSetWakeupVoltage(int value) { return ::McuSetWakeupVoltage(value); }
int BoardServiceDevices::LcdEnterSleep() { return ::LcdEnterSleep(); }
int BoardServiceDevices::LcdExitSleep() { return ::LcdExitSleep(); }
// The int result converts to true for any nonzero value.
bool BoardServiceDevices::LcdIsSleep() { return ::LcdIsSleep(); }
int BoardServiceDevices::LcdBacklightOn() { return ::LcdBacklightOn(); }
int BoardServiceDevices::LcdBacklightOff() { return ::LcdBacklightOff(); }
bool BoardServiceDevices::LcdIsBacklight() { return ::LcdIsBacklight(); }
int BoardServiceDevices::Tw9900DetectVideo() { return ::Tw9900DetectVideo(); }
int BoardServiceDevices::LogStart() { return ::LogStart(); }
int BoardServiceDevices::LogStop() { return ::LogStop(); }
int BoardServiceDevices::LogPut(const char* text) { return ::LogPut(text); }

int BoardServiceDevices::UnmountLazy(const char* path)
{
    // Flushed first, so buffered writes reach the file system before it is detached.
    board_sync();
    return board_umount2(path, MNT_DETACH);
}

int BoardServiceDevices::Halt()
{
    const char* const argv[] = {"halt", nullptr};
    // With true the call's result is returned to the caller.
    return board_run(argv, true);
}

int BoardServiceDevices::Reboot()
{
    const char* const argv[] = {"reboot", nullptr};
    return board_run(argv, true);
}

void BoardServiceDevices::ExitProcess(int status)
{
    std::fflush(stdout);
    // _exit skips stdio's buffers, so stdout is flushed by hand to keep the last lines printed.
    _exit(status);
}

void BoardServiceDevices::SleepMs(unsigned ms)
{
    // The unsigned milliseconds are cast to the int UiSleepMs takes.
    UiSleepMs(static_cast<int>(ms));
}

bool ToolkitUiPort::PostEvent(int type, unsigned p1, unsigned p2, unsigned p3)
{
    return RVXApp::PostEvent(type, p1, p2, p3);
}

void ToolkitUiPort::LockDisplay()
{
    // The same mutex the main, watch and touch threads hold when they switch the LCD.
    pthread_mutex_lock(&RVXApp::m_mutex);
}

void ToolkitUiPort::UnlockDisplay()
{
    pthread_mutex_unlock(&RVXApp::m_mutex);
}

bool ToolkitUiPort::OnTv()
{
    MW_FB_INFO info {};
    RVXApp::GetFB(&info);
    // Zero-initialised before GetFB fills it; only the TV mode counts as on TV.
    return info.mode == MW_DISP_TV;
}

void ToolkitUiPort::Tv2Lcd()
{
    RVXApp::Tv2Lcd();
}

void ToolkitUiPort::ShowPowerDownPopup(int x, int y, const char* key)
{
    // Loaded once, so the pointer checked is the one called.
    if (auto show = g_showPowerDownPopup.load())
        show(x, y, key);
    else
        std::fprintf(stderr, "%s: no popup for \"%s\"\n", "ShowPowerDownPopup", key);
}

int ToolkitUiPort::ScreenWidth()
{
    return RVXApp::GetScreenWidth();
}

int ToolkitUiPort::ScreenHeight()
{
    return RVXApp::GetScreenHeight();
}

void UiSetPowerDownPopup(void (*show)(int x, int y, const char* key))
{
    g_showPowerDownPopup.store(show);
}

bool IpcUiChannel::Open()
{
    // Opens only when no handle is held, so a second Open keeps the channel.
    if (!m_handle)
        m_handle = ZVBBIpcCreate(ZVBB_KEY_UI);
    return m_handle != 0;
}

void IpcUiChannel::Close()
{
    // Resets the handle to 0, so a second Close does nothing.
    if (m_handle)
        ZVBBIpcDestroy(m_handle);
    m_handle = 0;
}

bool IpcUiChannel::Receive(ZVBBIpcMsg* message, int timeoutMs)
{
    // Without a handle it returns false at once, without waiting for the timeout.
    return m_handle && ZVBBIpcRecv(m_handle, message, timeoutMs) != 0;
}

void UiServicesUseProgramPorts()
{
    // Function statics, created on the first call, live to the end of the program, so the pointers
    // stored below stay valid.
    static BoardServiceDevices board;
    static ToolkitUiPort toolkit;
    static IpcUiChannel channel;
    ServicePorts& ports = UiServicePorts();
    // Only empty slots are filled, so a port set earlier by another caller is kept and repeated
    // calls change nothing.
    if (!ports.devices)
        ports.devices = &board;
    if (!ports.ui)
        ports.ui = &toolkit;
    if (!ports.channel)
        ports.channel = &channel;
    // If SetupInit has not run yet the slot stays null, and a later call fills it.
    if (!ports.setup)
        ports.setup = g_pBbSetupInst;
    if (!ports.app)
        ports.app = g_pBbAppInst;
}
