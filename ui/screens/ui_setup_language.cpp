/*
 * Lets the arrows choose a language code and shows that code's panel picture. OnSave then applies
 * the code's theme and font to every screen and stores the code. The working copy m_choice comes
 * from the setup record through GetLanguage. ShowChoice frees the old panel, loads the new one and
 * redraws only its bar. The screen builds its own title and header buttons, and it frees the panel
 * on hide and in the destructor.
 */
#include "ui_setup_language.h"

#include "ui_devices.h"
#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_screen_parts.h"
#include "ui_setting_parts.h"
#include "ui_setup.h"

#include "hvbbsetup.h"
#include "rvx_app.h"

#include <cstdio>

namespace {

constexpr int kRowY = 148;
// The arrows offer these codes; a stored code of another theme stays
// shown until an arrow is touched.
constexpr int kLastOffered = 2;

// Both 0xFFFF and 0 mean no picture. Resetting to 0xFFFF makes a second call do nothing, so the
// destructor is harmless after OnHide.
void FreePanel(unsigned& panel)
{
    if (panel != 0xFFFF && panel != 0)
        RVXApp::FreeImage(panel);
    panel = 0xFFFF;
}

}  // namespace

// The screen covers a fixed 480 by 294 area starting at y 26.
UISetupLanguage::UISetupLanguage() : UIBase(nullptr, RVXRect(0, 26, 480, 294))
{
    SetName("SetupLanguage");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

UISetupLanguage::~UISetupLanguage() { FreePanel(m_panel); }

// Codes outside 0..5 are Korean, as everywhere else.
void UISetupLanguage::Load()
{
    if (g_pBbSetupInst)
        m_choice = GetLanguage(g_pBbSetupInst->language).code;
}

void UISetupLanguage::AddControls()
{
    if (int size = GetThemeSize("setupLanguage"))
        SetFontSize(size);
    const char* text = GetThemeString("SetupItem5");
    RVXLabel* title =
        new RVXLabel(this, RVXRect(93, 0, 294, 55), text ? text : "", "/usr/res/images/head_2btn.bmp", "default");
    title->SetName("Title");
    if (int size = GetThemeSize("TitleFontSize"))
        title->SetFontSize(size);
    title->SetTextColor(GetThemeColor("TitleTextColor"));
    title->SetTextRect(0, 0, 294, 55);
    title->SetTextAlign(static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
    UIAddIconButton(this, RVXRect(0, 0, 93, 55), "/usr/res/images/head_l_back.bmp",
        "/usr/res/images/head_l_back_p.bmp", this, UIHandler(&UISetupLanguage::OnPrev));
    UIAddIconButton(this, RVXRect(387, 0, 93, 55), "/usr/res/images/head_right.bmp",
        "/usr/res/images/head_right_p.bmp", this, UIHandler(&UISetupLanguage::OnSave));
    UIAddArrow(this, 204, kRowY, kUIArrowLeft, this, UIHandler(&UISetupLanguage::OnLeft));
    UIAddArrow(this, 383, kRowY, kUIArrowRight, this, UIHandler(&UISetupLanguage::OnRight));
}

void UISetupLanguage::ShowChoice()
{
    // The old panel is freed first, so each choice holds one picture; for example, choice 1 loads
    // panel_lang_1.bmp.
    FreePanel(m_panel);
    char path[64];
    std::snprintf(path, sizeof path, "/usr/res/images/panel_lang_%d.bmp", m_choice);
    m_panel = RVXApp::LoadImage(path, 0);
    GR_RECT area {258, kRowY, 120, 49};
    Redraw(area, false);
}

void UISetupLanguage::OnInit()
{
    Load();
    AddControls();
    // The panel is loaded here, after the controls, so the first draw has a picture.
    ShowChoice();
    UIBase::OnInit();
}

void UISetupLanguage::OnHide()
{
    RemoveAllChilds();
    FreePanel(m_panel);
    UIBase::OnHide();
}

void UISetupLanguage::OnDraw()
{
    UIBase::OnDraw();
    UIDrawRowLabel(this, kRowY, "SetupItem5");
    // No text is drawn; the panel picture alone shows the choice.
    UIDrawBarValue(this, RVXRect(258, kRowY, 120, 49), m_panel, nullptr, 0);
}

void UISetupLanguage::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupLanguage::OnSdInsert()
{
    UIBase::OnSdInsert();
    if (!IsVisible())
        return;
    Load();
    ShowChoice();
}

void UISetupLanguage::OnLeft(RVXButton*)
{
    // A code above the offered range drops to 2, so 4 becomes 2, 2 becomes 1, and 0 stays 0.
    m_choice = m_choice > kLastOffered ? kLastOffered : m_choice > 0 ? m_choice - 1 : 0;
    ShowChoice();
}

void UISetupLanguage::OnRight(RVXButton*)
{
    // Any code at or above 2 becomes 2, so 4 becomes 2 and 1 becomes 2.
    m_choice = m_choice >= kLastOffered ? kLastOffered : m_choice + 1;
    ShowChoice();
}

// Touches are locked while every screen changes its theme and font; the
// theme is the one the saved code selects, so the screens and the next
// start agree.
void UISetupLanguage::OnSave(RVXButton*)
{
    if (!g_pBbSetupInst || !g_pBbAppInst) {
        UIGoTo(this, m_setupObj);
        return;
    }
    // Touch locking and hibernation are handled only when the LCD is awake, and they are restored
    // afterwards under the same condition.
    const bool sleeping = g_pBbAppInst->lcdSleep != 0;
    if (!sleeping) {
        TouchLock();
        TouchSetHibernation(0);
    }
    UIIndicator* indicator = UIIndicator::GetInstance();
    // The indicator is stopped while the theme and font change and shown again afterwards.
    if (indicator)
        indicator->Stop();
    // The theme is loaded first; the default font it sets is then pushed to every object, and
    // finally the menu relabels itself.
    LoadLanguageTheme(m_choice);
    ChangeDefaultFont(RVXObj::GetObjList(), RVXApp::GetDefaultFont());
    if (UIMenu* menu = UIMenu::GetInstance())
        menu->ChangeLanguage();
    if (indicator)
        indicator->Show();
    g_pBbSetupInst->language = m_choice;
    SetupSave();
    if (!sleeping) {
        // Hibernation returns to the stored lcdOffTime, not to whatever value it had before.
        TouchSetHibernation(g_pBbSetupInst->lcdOffTime);
        TouchUnlock();
    }
    UIGoTo(this, m_setupObj);
}

void UISetupLanguage::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
