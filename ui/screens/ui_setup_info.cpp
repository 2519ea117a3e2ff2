#include "ui_setup_info.h"

#include "ui_screen_parts.h"
#include "ui_setup.h"

UISetupInfo::UISetupInfo() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Info");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISetupInfo::OnInit()
{
    UIAddTitle(this, "LblTitle1Btn", "SetupItem8", "/usr/res/images/head_1btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupInfo::OnPrev));
    UIBase::OnInit();
}

void UISetupInfo::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupInfo::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        UIAddTitle(this, "LblTitle1Btn", "SetupItem8", "/usr/res/images/head_1btn.bmp");
        UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupInfo::OnPrev));
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupInfo::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
