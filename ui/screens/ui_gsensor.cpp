#include "ui_gsensor.h"

#include "ui_menu.h"
#include "ui_screen_parts.h"

UIGsensor::UIGsensor() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Gsensor");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UIGsensor::AddControls()
{
    UIAddTitle(this, "LblTitle2Btn", "GsensorTitle", "GsensorTitle");
    UIAddThemeButton(this, "HeadLeftGsensor", nullptr, this, UIHandler(&UIGsensor::OnPrev));
}

void UIGsensor::OnInit()
{
    AddControls();
    UIBase::OnInit();
}

void UIGsensor::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UIGsensor::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UIGsensor::OnPrev(RVXButton*) { UIGoTo(this, m_menuObj); }
