#include "ui_setup.h"

#include "ui_menu.h"
#include "ui_screen_parts.h"

UISetup::UISetup() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("System");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISetup::AddControls()
{
    UIAddTitle(this, "LblTitle1Btn", "SetupTitle", "SetupTitle");
    UIAddIconButton(this, RVXRect(0, 0, 93, 55), "/usr/res/images/head_l_back.bmp",
        "/usr/res/images/head_l_back_p.bmp", this, UIHandler(&UISetup::OnPrev));
}

void UISetup::OnInit()
{
    AddControls();
    UIBase::OnInit();
}

void UISetup::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetup::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetup::OnPrev(RVXButton*) { UIGoTo(this, m_menuObj); }
