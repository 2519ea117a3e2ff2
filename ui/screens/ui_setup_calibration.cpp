#include "ui_setup_calibration.h"

#include "ui_screen_parts.h"
#include "ui_setup.h"

UISetupCalibration::UISetupCalibration() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SetupCalibration");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISetupCalibration::OnInit()
{
    UIAddTitle(this, "LblTitle1Btn", "SetupItem6", "/usr/res/images/head_1btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupCalibration::OnPrev));
    UIBase::OnInit();
}

void UISetupCalibration::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupCalibration::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        UIAddTitle(this, "LblTitle1Btn", "SetupItem6", "/usr/res/images/head_1btn.bmp");
        UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupCalibration::OnPrev));
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupCalibration::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
