#include "ui_setup_volt_calib.h"

#include "ui_screen_parts.h"
#include "ui_setup.h"

UISetupVoltCalib::UISetupVoltCalib() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SetupVoltCalib");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISetupVoltCalib::OnInit()
{
    UIAddTitle(this, "LblTitle2Btn", "VoltCalib", "/usr/res/images/head_2btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupVoltCalib::OnPrev));
    UIBase::OnInit();
}

void UISetupVoltCalib::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupVoltCalib::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        UIAddTitle(this, "LblTitle2Btn", "VoltCalib", "/usr/res/images/head_2btn.bmp");
        UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupVoltCalib::OnPrev));
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupVoltCalib::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
