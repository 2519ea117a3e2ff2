#include "ui_splash.h"

#include "ui_devices.h"

#include "hvbbsetup.h"
#include "rvx_app.h"

#include <algorithm>

UISplash* UISplash::m_globalSplash = nullptr;
std::vector<UISplash*> UISplash::m_retiredList;

UISplash::UISplash(RVXObj* parent, const RVXRect& rect, const char* text, unsigned autoCloseMs)
    : UIBase(parent, rect), m_autoClose(autoCloseMs)
{
    Replace(this);
    SetName("Splash");
    SetText(text ? text : "");
}

UISplash::~UISplash()
{
    // Hidden here, while the popup's own OnHide still runs.
    if (IsVisible())
        Hide();
    KillAutoClose();
    if (m_globalSplash == this)
        m_globalSplash = nullptr;
    m_retiredList.erase(std::remove(m_retiredList.begin(), m_retiredList.end(), this), m_retiredList.end());
}

void UISplash::Replace(UISplash* next)
{
    UISplash* previous = m_globalSplash;
    m_globalSplash = next;
    if (!previous || previous == next)
        return;
    // Whoever waits on the old popup gets its loop back.
    previous->QuitModal();
    if (previous->IsVisible())
        previous->Hide();
    if (!previous->m_owned)
        return;
    if (previous->m_busy == 0) {
        delete previous;
        return;
    }
    previous->m_retired = true;
    m_retiredList.push_back(previous);
}

void UISplash::DestroyGlobal() { Replace(nullptr); }

void UISplash::EndBusy()
{
    if (--m_busy > 0 || !m_retired)
        return;
    delete this;
}

int UISplash::RunModal()
{
    BeginBusy();
    int status = RVXObj::RunModal();
    EndBusy();
    return status;
}

void UISplash::KillAutoClose()
{
    if (!m_timer)
        return;
    KillTimer(m_timer);
    m_timer = 0;
}

bool UISplash::OnTimer(unsigned timerId)
{
    if (!m_timer || timerId != m_timer)
        return false;
    m_timer = 0;
    QuitModal();
    Hide();
    return true;
}

void UISplash::OnInit()
{
    if (m_autoClose && !m_timer)
        m_timer = SetTimer(m_autoClose, true);
    UIBase::OnInit();
}

void UISplash::OnShow()
{
    // A popup is never shown on a dark screen.
    if (g_pBbAppInst && g_pBbAppInst->lcdSleep)
        return;
    TouchSetHibernation(0);
    RVXLock lock;
    LcdExitSleep();
    LcdBacklightOn();
}

void UISplash::OnHide()
{
    TouchSetHibernation(g_pBbSetupInst ? g_pBbSetupInst->lcdOffTime : 0);
    // A hidden window in front still takes the touches on its rectangle:
    // a popup that closed by itself goes behind the screen it was shown on.
    if (!GetParent())
        SendToBack();
}

void UISplash::OnExit() { KillAutoClose(); }
