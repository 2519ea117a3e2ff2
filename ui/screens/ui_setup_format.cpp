#include "ui_setup_format.h"

#include "ui_screen_parts.h"
#include "ui_setup.h"

UISetupFormat::UISetupFormat() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Format");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISetupFormat::OnInit()
{
    UIAddTitle(this, "LblTitle1Btn", "SetupItem3", "/usr/res/images/head_1btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupFormat::OnPrev));
    UIBase::OnInit();
}

void UISetupFormat::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupFormat::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        UIAddTitle(this, "LblTitle1Btn", "SetupItem3", "/usr/res/images/head_1btn.bmp");
        UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupFormat::OnPrev));
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupFormat::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
