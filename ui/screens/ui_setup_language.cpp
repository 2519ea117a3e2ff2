#include "ui_setup_language.h"

#include "ui_screen_parts.h"
#include "ui_setup.h"

UISetupLanguage::UISetupLanguage() : UIBase(nullptr, RVXRect(0, 26, 480, 294))
{
    SetName("SetupLanguage");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISetupLanguage::OnInit()
{
    UIAddTitle(this, "LblTitle2Btn", "SetupItem5", "/usr/res/images/head_2btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupLanguage::OnPrev));
    UIBase::OnInit();
}

void UISetupLanguage::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupLanguage::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        UIAddTitle(this, "LblTitle2Btn", "SetupItem5", "/usr/res/images/head_2btn.bmp");
        UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupLanguage::OnPrev));
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupLanguage::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
