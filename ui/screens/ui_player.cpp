#include "ui_player.h"

#include "ui_dvr.h"
#include "ui_filelist.h"
#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_screen_parts.h"

#include <cstdio>
#include <cstdlib>

UIPlayer* UIPlayer::m_globalPlayer = nullptr;

UIPlayer::UIPlayer() : UIBase(nullptr, UIAreaWhole())
{
    if (m_globalPlayer) {
        std::fprintf(stderr, "UIPlayer Object already exists!\n");
        std::exit(1);
    }
    m_globalPlayer = this;
    SetName("Player");
    SetFgColor(UIDvr::VideoColourKey());
}

UIPlayer::~UIPlayer()
{
    if (m_globalPlayer == this)
        m_globalPlayer = nullptr;
}

void UIPlayer::OnInit()
{
    UIAddIconButton(this, RVXRect(0, 267, 77, 53), "/usr/res/images/button_play_exit.bmp",
        "/usr/res/images/button_play_exit_p.bmp", this, UIHandler(&UIPlayer::OnClose));
    UIAddIconButton(this, RVXRect(403, 267, 77, 53), "/usr/res/images/button_play_home.bmp",
        "/usr/res/images/button_play_home_p.bmp", this, UIHandler(&UIPlayer::OnHome));
    UIBase::OnInit();
}

void UIPlayer::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UIPlayer::OnDraw() { DrawRect(0, 0, width, height, true); }

void UIPlayer::OnClose(RVXButton*) { UIGoTo(this, m_fileListObj); }

void UIPlayer::OnHome(RVXButton*)
{
    if (m_indicatorObj)
        m_indicatorObj->Show();
    UIGoTo(this, m_menuObj);
}
