#include "ui_audio.h"

#include "ui_menu.h"
#include "ui_screen_parts.h"

UIAudio::UIAudio() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Audio");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UIAudio::AddControls()
{
    UIAddTitle(this, "LblTitle2Btn", "AudioTitle", "AudioTitle");
    UIAddThemeButton(this, "HeadLeftAudio", nullptr, this, UIHandler(&UIAudio::OnPrev));
}

void UIAudio::OnInit()
{
    AddControls();
    UIBase::OnInit();
}

void UIAudio::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UIAudio::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UIAudio::OnPrev(RVXButton*) { UIGoTo(this, m_menuObj); }
