#include "ui_playmode.h"

#include "ui_menu.h"
#include "ui_screen_parts.h"

UIPlayMode::UIPlayMode() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Playmode");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UIPlayMode::AddControls()
{
    UIAddTitle(this, "LblTitle1Btn", "PlayModeTitle", "ReplayTitle");
    UIAddThemeButton(this, "HeadLeftPlayMode", nullptr, this, UIHandler(&UIPlayMode::OnPrev));
}

void UIPlayMode::OnInit()
{
    AddControls();
    UIBase::OnInit();
}

void UIPlayMode::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UIPlayMode::OnSdRemove()
{
    UIBase::OnSdRemove();
    UIGoTo(this, m_menuObj);
}

void UIPlayMode::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UIPlayMode::OnPrev(RVXButton*) { UIGoTo(this, m_menuObj); }
