/*
 * Builds the main menu once: six buttons whose themes, labels, font sizes and touch handlers come
 * from one table, so the table order fixes each button's index. ChangeLanguage refills the labels
 * and sizes from the current theme. Each handler sends the screen to the object given through its
 * setter, and the live view and recordings entries check for an SD card first.
 */
#include "ui_menu.h"

#include "ui_audio.h"
#include "ui_dvr.h"
#include "ui_gsensor.h"
#include "ui_playmode.h"
#include "ui_popup.h"
#include "ui_safeguard_mode.h"
#include "ui_screen_parts.h"
#include "ui_setup.h"

#include "rvx_button.h"

#include <cstdio>
#include <cstdlib>

UIMenu* UIMenu::m_globalMenu = nullptr;

namespace {

// One row per menu button; label and fontSize are theme keys that are read again on every
// ChangeLanguage.
struct Entry {
    const char* theme;     // button item: place and pictures
    const char* label;     // string item
    const char* fontSize;  // size item
    void (UIMenu::*handler)(RVXButton*);
};

const Entry kEntries[6] = {
    {"MenuDVR", "MenuDvr", "MenuDVRFontSize", &UIMenu::OnDVR},
    {"MenuReplay", "MenuReplay", "MenuReplayFontSize", &UIMenu::OnPlay},
    {"MenuSafe", "MenuSafe", "MenuSafeFontSize", &UIMenu::OnSafeGuard},
    {"MenuAudio", "MenuAudio", "MenuAudioFontSize", &UIMenu::OnAudio},
    {"MenuGSensor", "MenuGSensor", "MenuGSensorFontSize", &UIMenu::OnGSensor},
    {"MenuSettings", "MenuSettings", "MenuSettingFontSize", &UIMenu::OnSystem},
};

}  // namespace

UIMenu::UIMenu() : UIBase(nullptr, UIAreaBelowBar())
{
    // A second menu ends the process, because GetInstance returns one global pointer.
    if (m_globalMenu) {
        std::fprintf(stderr, "m_globalMenu Object already exists!\n");
        std::exit(1);
    }
    m_globalMenu = this;
    SetName("Menu");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg_menu.bmp");
    for (int i = 0; i < 6; ++i) {
        RVXButton* button = new RVXButton(this, RVXRect::invisible, "", kEntries[i].theme);
        button->SetName(kEntries[i].theme);
        button->SetBorderSize(0);
        button->RegTouchUpHandler(this, static_cast<RVXButton::TouchHandler>(kEntries[i].handler));
        m_buttons[i] = button;
    }
    // Only the last button gets its icon pictures loaded here.
    m_buttons[5]->LoadIcon("/usr/res/images/menu6.bmp", "/usr/res/images/menu6-p.bmp", nullptr);
    ChangeLanguage();
}

UIMenu::~UIMenu()
{
    if (m_globalMenu == this)
        m_globalMenu = nullptr;
}

void UIMenu::ChangeLanguage()
{
    for (int i = 0; i < 6; ++i) {
        const char* label = GetThemeString(kEntries[i].label);
        m_buttons[i]->SetText(label ? label : "");
        // Without a theme (all files damaged) the buttons keep their size.
        if (int size = GetThemeSize(kEntries[i].fontSize))
            m_buttons[i]->SetFontSize(size);
        m_buttons[i]->SetTextColor(GetThemeColor("DefaultTextColor"));
        m_buttons[i]->SetTextAlign(static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
    }
}

void UIMenu::OnChangeLanguage()
{
    Redraw(true);
    UIBase::OnChangeLanguage();
}

bool UIMenu::CheckCard()
{
    if (IsSdExist())
        return true;
    const char* text = GetThemeString("NoCardMsg");
    // The popup has no parent; after it closes CheckCard returns false and the caller stays on the
    // menu.
    UIPopup popup(nullptr, 57, 38, text, nullptr, UIPopup::STYLE_OK, 0);
    popup.Show();
    popup.RunModal();
    return false;
}

void UIMenu::OnDVR(RVXButton*)
{
    // Only the live view and the recordings need a card; the other four entries switch screens
    // without checking.
    if (CheckCard())
        UIGoTo(this, m_dvrObj);
}

void UIMenu::OnPlay(RVXButton*)
{
    if (CheckCard())
        UIGoTo(this, m_playModeObj);
}

void UIMenu::OnSafeGuard(RVXButton*) { UIGoTo(this, m_safeGuardModeObj); }
void UIMenu::OnAudio(RVXButton*) { UIGoTo(this, m_audioObj); }
void UIMenu::OnGSensor(RVXButton*) { UIGoTo(this, m_gsensorObj); }
void UIMenu::OnSystem(RVXButton*) { UIGoTo(this, m_setupObj); }
