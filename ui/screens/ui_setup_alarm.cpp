#include "ui_setup_alarm.h"

#include "ui_screen_parts.h"
#include "ui_setup.h"

UISetupAlarm::UISetupAlarm() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SetupAlarm");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISetupAlarm::OnInit()
{
    UIAddTitle(this, "LblTitle2Btn", "SetupItem2", "/usr/res/images/head_2btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupAlarm::OnPrev));
    UIBase::OnInit();
}

void UISetupAlarm::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupAlarm::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        UIAddTitle(this, "LblTitle2Btn", "SetupItem2", "/usr/res/images/head_2btn.bmp");
        UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupAlarm::OnPrev));
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupAlarm::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
