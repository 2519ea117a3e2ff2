#include "ui_filelist.h"

#include "ui_menu.h"
#include "ui_playmode.h"
#include "ui_screen_parts.h"

UIFileList::UIFileList() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("FileList");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UIFileList::SetPath(const char* path)
{
    m_rootPath = path ? path : "";
    m_path = m_rootPath;
}

void UIFileList::AddControls()
{
    static const char* const kTitles[3] = {"PlayerNormal", "PlayerEvent", "PlayerParking"};
    UIAddTitle(this, "LblTitle1Btn", kTitles[m_mode], "ReplayTitle", "ReplayTitle");
    UIAddIconButton(this, RVXRect(0, 0, 93, 55), "/usr/res/images/head_l_back.bmp",
        "/usr/res/images/head_l_back_p.bmp", this, UIHandler(&UIFileList::OnPrev));
}

void UIFileList::OnInit()
{
    AddControls();
    UIBase::OnInit();
}

void UIFileList::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UIFileList::OnSdRemove()
{
    UIBase::OnSdRemove();
    UIGoTo(this, m_menuObj);
}

void UIFileList::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UIFileList::OnPrev(RVXButton*) { UIGoTo(this, m_playModeObj); }
