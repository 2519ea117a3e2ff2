#include "ui_setup_upgrade.h"

#include "ui_screen_parts.h"
#include "ui_setup.h"

UISetupUpgrade::UISetupUpgrade() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SetupUpgrade");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISetupUpgrade::OnInit()
{
    UIAddTitle(this, "LblTitle1Btn", "SetupItem7", "/usr/res/images/head_1btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupUpgrade::OnPrev));
    UIBase::OnInit();
}

void UISetupUpgrade::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupUpgrade::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        UIAddTitle(this, "LblTitle1Btn", "SetupItem7", "/usr/res/images/head_1btn.bmp");
        UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupUpgrade::OnPrev));
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupUpgrade::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
