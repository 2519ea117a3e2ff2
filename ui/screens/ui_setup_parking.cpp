#include "ui_setup_parking.h"

#include "ui_screen_parts.h"
#include "ui_setup.h"

UISetupParking::UISetupParking() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Parking");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISetupParking::OnInit()
{
    UIAddTitle(this, "LblTitle2Btn", "SetupItem0", "/usr/res/images/head_2btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupParking::OnPrev));
    UIBase::OnInit();
}

void UISetupParking::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupParking::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        UIAddTitle(this, "LblTitle2Btn", "SetupItem0", "/usr/res/images/head_2btn.bmp");
        UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupParking::OnPrev));
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupParking::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
