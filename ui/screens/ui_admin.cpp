#include "ui_admin.h"

#include "ui_screen_parts.h"

#include "hvbbsetup.h"

#include <cstdio>

UIAdmin::UIAdmin() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("admin");
    SetFontSize(10);
    SetFgColor(0xFFFFFFFF);
}

void UIAdmin::OnInit()
{
    RVXButton* close = new RVXButton(this, RVXRect(415, height - 35, 60, 30), "Close", "default");
    close->SetName("Close");
    close->SetFontSize(10);
    close->RegTouchUpHandler(this, UIHandler(&UIAdmin::OnClose));
    UIBase::OnInit();
}

void UIAdmin::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UIAdmin::OnDraw()
{
    unsigned colour = GetFgColor();
    SetFgColor(0xFF000000);
    DrawRect(0, 0, width, height, true);
    SetFgColor(colour);
    char text[32];
    std::snprintf(text, sizeof text, "Ver. %d", g_pBbAppInst ? static_cast<int>(g_pBbAppInst->mcuVersion) : 0);
    DrawText(10, 10, text);
}

void UIAdmin::OnClose(RVXButton*)
{
    SetupSave();
    UIGoTo(this, m_returnObj);
}
