// The real ports of the program: the toolkit (RVXApp) and the UI event
// channel on the IPC library, and one call that wires them with the board's
// device services and the shared records into UiServicePorts().
#pragma once

#include "service_ports.h"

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

// Fills UiServicePorts() with the toolkit, the UI event channel, the
// monotonic clock, the shared records (after SetupInit) and `devices`.
void UiServicesUseProgramPorts(ServiceDevices* devices);
