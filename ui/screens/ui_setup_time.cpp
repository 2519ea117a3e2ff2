#include "ui_setup_time.h"

#include "ui_screen_parts.h"
#include "ui_setup.h"

UISetupTime::UISetupTime() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Time");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg_time.bmp");
}

void UISetupTime::OnInit()
{
    UIAddTitle(this, "LblTitle2Btn", "SetupItem4", "/usr/res/images/head_2btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupTime::OnPrev));
    UIBase::OnInit();
}

void UISetupTime::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupTime::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        UIAddTitle(this, "LblTitle2Btn", "SetupItem4", "/usr/res/images/head_2btn.bmp");
        UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupTime::OnPrev));
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupTime::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
