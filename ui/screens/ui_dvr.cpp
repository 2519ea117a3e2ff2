#include "ui_dvr.h"

#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_screen_parts.h"

#include "rvx_app.h"

#include <cstdio>
#include <cstdlib>

UIDvr* UIDvr::m_globalDvr = nullptr;

UIDvr::UIDvr() : UIBase(nullptr, UIAreaWhole())
{
    if (m_globalDvr) {
        std::fprintf(stderr, "UIDvr Object already exists!\n");
        std::exit(1);
    }
    m_globalDvr = this;
    SetName("DVR");
    SetFgColor(VideoColourKey());
}

UIDvr::~UIDvr()
{
    if (m_globalDvr == this)
        m_globalDvr = nullptr;
}

unsigned UIDvr::VideoColourKey()
{
    GR_SCREEN_INFO info {};
    GrGetScreenInfo(&info);
    return info.rgb_format ? 0xFFF09CC8 : 0xFFC89CF0;
}

void UIDvr::OnInit()
{
    if (m_indicatorObj) {
        m_indicatorObj->Show();
        m_indicatorObj->SetTrans(true);
    }
    UIAddThemeButton(this, "DVRMenu", "DvrMenu", this, UIHandler(&UIDvr::OnQuit))
        ->SetFontSize(GetThemeSize("DVRFontSize") ? GetThemeSize("DVRFontSize") : GetFontSize());
    UIBase::OnInit();
}

void UIDvr::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UIDvr::OnDraw()
{
    unsigned colour = GetFgColor();
    DrawRect(0, 0, width, height, true);
    const char* start = GetThemeString("DvrStartMsg");
    if (start) {
        int size = GetFontSize();
        SetFontSize(18);
        int w = 0, h = 0, base = 0;
        GetTextSize(start, w, h, base);
        SetFgColor(0xFFFFFFFF);
        DrawTextAlign(0, (height - h - 54) / 2, width, h, start, RVX_ALIGN_CENTER);
        SetFgColor(colour);
        SetFontSize(size);
    }
}

void UIDvr::OnQuit(RVXButton*)
{
    if (m_indicatorObj) {
        m_indicatorObj->SetTrans(false);
        m_indicatorObj->Show();
    }
    UIGoTo(this, m_menuObj);
}
