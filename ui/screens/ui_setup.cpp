/*
 * Builds the setup menu: a theme-placed list box with a scroll bar, holding ten entries. The index
 * of each entry picks its target screen through Target. The current list page is kept in m_page.
 * It is saved when an entry is chosen and on a language change, restored when the controls are
 * built again, and reset by the back button. Choosing the format entry without an SD card shows a
 * modal popup and does not leave the screen.
 */
#include "ui_setup.h"

#include "ui_menu.h"
#include "ui_popup.h"
#include "ui_screen_parts.h"
#include "ui_setup_alarm.h"
#include "ui_setup_calibration.h"
#include "ui_setup_format.h"
#include "ui_setup_info.h"
#include "ui_setup_language.h"
#include "ui_setup_lcd.h"
#include "ui_setup_parking.h"
#include "ui_setup_time.h"
#include "ui_setup_upgrade.h"
#include "ui_setup_volt_calib.h"

#include "rvx_list.h"

namespace {

constexpr int kEntries = 10;
// Entry 3 is the format entry in both kLabels and Target.
constexpr unsigned kFormatEntry = 3;
// Theme strings of the entries; the voltage calibration has its own text.
const char* const kLabels[kEntries] = {"SetupItem0", "SetupItem1", "SetupItem2", "SetupItem3", "SetupItem4",
    "SetupItem5", "VoltCalib", "SetupItem6", "SetupItem7", "SetupItem8"};

}  // namespace

UISetup::UISetup() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("System");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

// The voltage calibration is a factory entry: its theme text when the theme
// has one, else the fixed text.
const char* UISetup::GetItemName(int index)
{
    if (index < 0 || index >= kEntries)
        return nullptr;
    const char* text = GetThemeString(kLabels[index]);
    // Index 6 falls back to a fixed text. Any other entry without a theme string returns null and
    // is left out of the list.
    if (!text && index == 6)
        return "VoltCalib";
    return text;
}

RVXObj* UISetup::Target(unsigned index) const
{
    // The array is built on each call from the current members. A null member makes UIGoTo only
    // hide this screen.
    RVXObj* const targets[kEntries] = {m_parkingObj, m_lcdObj, m_alarmObj, m_formatObj, m_timeObj, m_languageObj,
        m_voltCalibObj, m_calibObj, m_upgradeObj, m_infoObj};
    return index < kEntries ? targets[index] : nullptr;
}

void UISetup::AddControls()
{
    UIAddTitle(this, "LblTitle1Btn", "SetupTitle", "SetupTitle");
    UIAddIconButton(this, RVXRect(0, 0, 93, 55), "/usr/res/images/head_l_back.bmp",
        "/usr/res/images/head_l_back_p.bmp", this, UIHandler(&UISetup::OnPrev));
    // The list box spans its own place and the scroll bar's, which it keeps
    // at its right edge.
    RVXRect box = GetThemeRect("ListBox");
    RVXRect bar = GetThemeRect("ScrollBar");
    int step = GetThemeSize("ScrollStep");
    if (step <= 0)
        step = 42;
    // The box is widened to end at the bar's right edge. For example, a box at x 10 and a bar at x
    // 440, 30 wide, give a width of 460.
    box.width = bar.x + bar.width - box.x;
    m_list = new RVXListBox(this, box, step, "SetupListBox");
    m_list->SetName("SetupList");
    if (int size = GetThemeSize("setupList"))
        m_list->SetFontSize(size);
    m_list->LoadImage("/usr/res/images/bg_list.bmp");
    m_list->SetMargin(4, 14, 0, bar.width);
    int buttonHeight = GetThemeSize("ScrollBtnHigh");
    // The scroll bar starts without a parent, with the bar's size. The list takes it through
    // SetBuddy. The button height defaults to 48 when the theme gives none.
    auto* scroll = new RVXScrollBar(nullptr, RVXRect(0, 0, bar.width, bar.height), buttonHeight > 0 ? buttonHeight : 48,
        RVXScrollBar::VERTICAL, "DefaultScroll");
    scroll->SetName("SetupScroll");
    scroll->GetFirstArrow()->SetName("ScrollUp");
    scroll->GetSecondArrow()->SetName("ScrollDown");
    scroll->GetThumb()->SetName("ScrollThumb");
    scroll->LoadIcon("/usr/res/images/button_up.bmp", "/usr/res/images/button_up_p.bmp",
        "/usr/res/images/button_down.bmp", "/usr/res/images/button_down_p.bmp", "/usr/res/images/scroll.bmp",
        "/usr/res/images/scroll_p.bmp");
    m_list->SetBuddy(scroll);
    for (int i = 0; i < kEntries; ++i)
        if (const char* label = GetItemName(i))
            m_list->AddItem(new RVXListBoxItem(label, static_cast<unsigned>(i), nullptr, nullptr));
    m_list->RegTouchUpHandler(this, static_cast<RVXListBox::Handler>(&UISetup::OnItem));
    // This reopens the page that was showing before a language change or before an entry was
    // chosen.
    if (m_page > 0)
        m_list->PageMove(m_page);
}

void UISetup::OnInit()
{
    AddControls();
    UIBase::OnInit();
}

void UISetup::OnHide()
{
    RemoveAllChilds();
    m_list = nullptr;
    UIBase::OnHide();
}

void UISetup::OnChangeLanguage()
{
    if (IsVisible()) {
        // m_list can be null after OnHide, and then the saved page stays as it was.
        if (m_list)
            m_page = m_list->GetCurPage();
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetup::OnPrev(RVXButton*)
{
    // Leaving to the menu resets the page, so the next visit starts at the top.
    m_page = 0;
    UIGoTo(this, m_menuObj);
}

void UISetup::OnItem(RVXListBoxItem* item)
{
    if (!item || !m_list)
        return;
    // This is saved before leaving, so coming back shows the same page.
    m_page = m_list->GetCurPage();
    if (item->m_value == kFormatEntry && !IsSdExist()) {
        // The popup is local and runs modally. After it closes, the setup screen stays shown.
        UIPopup popup(nullptr, 57, 38, GetThemeString("NoCardMsg"), nullptr, UIPopup::STYLE_OK, 0);
        popup.Show();
        popup.RunModal();
        return;
    }
    UIGoTo(this, Target(item->m_value));
}
