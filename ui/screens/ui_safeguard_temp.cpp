#include "ui_safeguard_temp.h"

#include "ui_menu.h"
#include "ui_safeguard_mode.h"
#include "ui_screen_parts.h"

UISafeGuardTemp::UISafeGuardTemp() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SafeGuardTemp");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISafeGuardTemp::AddControls()
{
    UIAddTitle(this, "LblTitle2Btn", "SafeTempTitle", "SafeGuardTitle");
    UIAddThemeButton(this, "HeadLeftSafeMode", nullptr, this, UIHandler(&UISafeGuardTemp::OnPrev));
}

void UISafeGuardTemp::OnInit()
{
    AddControls();
    UIBase::OnInit();
}

void UISafeGuardTemp::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISafeGuardTemp::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISafeGuardTemp::OnPrev(RVXButton*) { UIGoTo(this, m_safeGuardModeObj); }
