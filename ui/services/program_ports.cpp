// The program's toolkit and channel ports of the device threads.
#include "program_ports.h"

#include "service_wiring.h"

#include "hvbbsetup.h"
#include "rvx_app.h"
#include "zvbbipc.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<void (*)(int, int, const char*)> g_showPowerDownPopup {nullptr};

}  // namespace

bool ToolkitUiPort::PostEvent(int type, unsigned p1, unsigned p2, unsigned p3)
{
    return RVXApp::PostEvent(type, p1, p2, p3);
}

void ToolkitUiPort::LockDisplay()
{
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
    return info.mode == MW_DISP_TV;
}

void ToolkitUiPort::Tv2Lcd()
{
    RVXApp::Tv2Lcd();
}

void ToolkitUiPort::ShowPowerDownPopup(int x, int y, const char* key)
{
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
    if (!m_handle)
        m_handle = ZVBBIpcCreate(ZVBB_KEY_UI);
    return m_handle != 0;
}

void IpcUiChannel::Close()
{
    if (m_handle)
        ZVBBIpcDestroy(m_handle);
    m_handle = 0;
}

bool IpcUiChannel::Receive(ZVBBIpcMsg* message, int timeoutMs)
{
    return m_handle && ZVBBIpcRecv(m_handle, message, timeoutMs) != 0;
}

void UiServicesUseProgramPorts(ServiceDevices* devices)
{
    static ToolkitUiPort toolkit;
    static IpcUiChannel channel;
    ServicePorts& ports = UiServicePorts();
    ports.devices = devices;
    ports.ui = &toolkit;
    ports.channel = &channel;
    ports.clock = &UiMonotonicClock();
    ports.setup = g_pBbSetupInst;
    ports.app = g_pBbAppInst;
}
