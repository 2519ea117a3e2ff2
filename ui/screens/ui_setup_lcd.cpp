#include "ui_setup_lcd.h"

#include "ui_screen_parts.h"
#include "ui_setup.h"

UISetupLCD::UISetupLCD() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SetupLCD");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISetupLCD::OnInit()
{
    UIAddTitle(this, "LblTitle2Btn", "SetupItem1", "/usr/res/images/head_2btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupLCD::OnPrev));
    UIBase::OnInit();
}

void UISetupLCD::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupLCD::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        UIAddTitle(this, "LblTitle2Btn", "SetupItem1", "/usr/res/images/head_2btn.bmp");
        UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupLCD::OnPrev));
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupLCD::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
