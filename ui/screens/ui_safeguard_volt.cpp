#include "ui_safeguard_volt.h"

#include "ui_menu.h"
#include "ui_safeguard_mode.h"
#include "ui_screen_parts.h"

UISafeGuardVolt::UISafeGuardVolt() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SafeGuardVolt");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISafeGuardVolt::AddControls()
{
    UIAddTitle(this, "LblTitle2Btn", "SafeVoltTitle", "SafeGuardTitle");
    UIAddThemeButton(this, "HeadLeftSafeMode", nullptr, this, UIHandler(&UISafeGuardVolt::OnPrev));
}

void UISafeGuardVolt::OnInit()
{
    AddControls();
    UIBase::OnInit();
}

void UISafeGuardVolt::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISafeGuardVolt::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISafeGuardVolt::OnPrev(RVXButton*) { UIGoTo(this, m_safeGuardModeObj); }
