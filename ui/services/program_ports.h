// The real ports of the program: the board's device services (gpio, mcu,
// lcd, util, log), the toolkit (RVXApp), the UI event channel on the IPC
// library, and the call that wires them with the shared records into
// UiServicePorts().
#pragma once

#include "service_ports.h"

class BoardServiceDevices : public ServiceDevices {
public:
    int GpioRequest(int line, const char* name) override;
    int GpioFree(int line) override;
    int GpioSetInput(int line) override;
    int GpioSetOutput(int line, int level) override;
    int GpioGetValue(int line) override;
    int GpioSetValue(int line, int level) override;
    int McuGetVersion(std::uint8_t* value) override;
    int McuGetBatteryVoltage(std::uint8_t* value) override;
    int McuGetTemperature(signed char* celsius) override;
    int McuGetDcVoltage(std::uint8_t* value) override;
    int McuWdtReset(int seconds) override;
    int McuCpuReset() override;
    int McuPowerDown(int mode) override;
    int McuSetWakeupTemperature(int value) override;
    int McuSetWakeupVoltage(int value) override;
    int LcdEnterSleep() override;
    int LcdExitSleep() override;
    bool LcdIsSleep() override;
    int LcdBacklightOn() override;
    int LcdBacklightOff() override;
    bool LcdIsBacklight() override;
    int Tw9900DetectVideo() override;
    int LogStart() override;
    int LogStop() override;
    int LogPut(const char* text) override;
    // Flushes, then detaches the file system.
    int UnmountLazy(const char* path) override;
    // "halt" and "reboot" run by the board layer with an argument vector.
    int Halt() override;
    int Reboot() override;
    // _exit: the quit handler must not run on the watch thread at power-down.
    void ExitProcess(int status) override;
    void SleepMs(unsigned ms) override;
};

class ToolkitUiPort : public UiPort {
public:
    bool PostEvent(int type, unsigned p1, unsigned p2, unsigned p3) override;
    void LockDisplay() override;
    void UnlockDisplay() override;
    bool OnTv() override;
    void Tv2Lcd() override;
    void ShowPowerDownPopup(int x, int y, const char* key) override;
    int ScreenWidth() override;
    int ScreenHeight() override;
};

// The power-down popup is a screen object: the screens register how to
// show it (called on the watch thread, without the display lock held; the
// program ends right after). Without one the notice is only printed.
void UiSetPowerDownPopup(void (*show)(int x, int y, const char* key));

class IpcUiChannel : public UiEventChannel {
public:
    bool Open() override;
    void Close() override;
    bool Receive(ZVBBIpcMsg* message, int timeoutMs) override;

private:
    long m_handle = 0;
};

// Fills what is still empty in UiServicePorts() with the program's own: the
// board's devices, the toolkit, the UI event channel, the program clock and
// the shared records (after SetupInit). TouchInit, KeypadInit and WatchInit
// call it, so `main` needs nothing else.
void UiServicesUseProgramPorts();
