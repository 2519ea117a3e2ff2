/*
 * Builds the message box's buttons from its style. Each button ends the modal loop with its result
 * and then calls the slot registered for it. The same file holds the small notice, whose text goes
 * below an optional icon, and the parking report. The report formats its four values once when
 * built and draws them as labelled rows.
 */
#include "ui_popup.h"

#include "rvx_app.h"
#include "rvx_button.h"

#include <cstdio>

namespace {

// A button's theme string and item name, its left edge within the popup, and the handler its
// release calls.
struct ButtonPlace {
    const char* label;
    int x;
    void (UIPopup::*handler)(RVXButton*);
};

constexpr int kButtonY = 175, kButtonW = 107, kButtonH = 49;

}  // namespace

UIPopup::UIPopup(RVXObj* parent, int x, int y, const char* text, const char* icon, int style, unsigned autoCloseMs)
    : UISplash(parent, RVXRect(x, y, kWidth, kHeight), text, autoCloseMs), m_style(style)
{
    SetName("Popup");
    if (int size = GetThemeSize("PopupFontSize"))
        SetFontSize(size);
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/popup_b.bmp");
    if (icon)
        m_icon = RVXApp::LoadImage(icon, 0);
    AddButtons(style);
}

UIPopup::~UIPopup()
{
    // An icon id of 0xFFFF (none asked for) or 0 is not freed.
    if (m_icon != 0xFFFF && m_icon != 0)
        RVXApp::FreeImage(m_icon);
}

void UIPopup::AddButtons(int style)
{
    // A lone button is centred: (365 - 107) / 2 = 129. Two buttons sit at 59 and 194 on the same
    // row.
    static const ButtonPlace kOk {"ButtonOK", 129, &UIPopup::OnOK};
    static const ButtonPlace kCancel {"ButtonCancel", 129, &UIPopup::OnCancel};
    static const ButtonPlace kMove {"ButtonMove", 129, &UIPopup::OnMove};
    ButtonPlace places[2] = {};
    int count = 0;
    switch (style) {
    case STYLE_OK: places[count++] = kOk; break;
    case STYLE_CANCEL: places[count++] = kCancel; break;
    case STYLE_MOVE: places[count++] = kMove; break;
    case STYLE_OK_CANCEL:
        places[count++] = {kOk.label, 59, kOk.handler};
        places[count++] = {kCancel.label, 194, kCancel.handler};
        break;
    case STYLE_MOVE_OK:
        places[count++] = {kMove.label, 59, kMove.handler};
        places[count++] = {kOk.label, 194, kOk.handler};
        break;
    // An unknown style, like STYLE_NONE, adds no button.
    default: break;
    }
    for (int i = 0; i < count; ++i) {
        // A label missing from the theme shows as an empty button.
        const char* label = GetThemeString(places[i].label);
        RVXButton* button =
            new RVXButton(this, RVXRect(places[i].x, kButtonY, kButtonW, kButtonH), label ? label : "", "PopupButton");
        button->SetName(places[i].label);
        button->SetBorderSize(0);
        button->RegTouchUpHandler(this, static_cast<RVXButton::TouchHandler>(places[i].handler));
        m_buttons[i] = button;
    }
}

RVXRect UIPopup::GetTextArea() const
{
    // The area starts at 80, below the icon drawn from 8 to 77. It is two and a half lines of the
    // theme font high, e.g. 60 for size 24.
    return RVXRect(0, 80, width, GetThemeSize("PopupFontSize") * 5 / 2);
}

void UIPopup::Close(int status, Slot slot)
{
    // The loop is ended and the popup hidden before any handler runs. A popup closed without a
    // slot leaves only the status for RunModal's caller.
    KillAutoClose();
    SetModalStatus(status);
    QuitModal();
    Hide();
    if (!slot.target || !slot.handler)
        return;
    // The handler may replace this popup: nothing of it is touched after.
    BeginBusy();
    (slot.target->*slot.handler)(this);
    EndBusy();
}

void UIPopup::OnOK(RVXButton*) { Close(RESULT_OK, m_okSlot); }
void UIPopup::OnCancel(RVXButton*) { Close(RESULT_CANCEL, m_cancelSlot); }
void UIPopup::OnMove(RVXButton*) { Close(RESULT_MOVE, m_moveSlot); }

void UIPopup::OnDraw()
{
    UISplash::OnDraw();
    // The 79 by 69 icon is centred at the top: (365 - 79) / 2 = 143.
    if (m_icon != 0xFFFF && m_icon != 0)
        DrawImage((width - 79) / 2, 8, 79, 69, m_icon);
    const char* text = GetText();
    if (text && *text)
        DrawTextAlign(GetTextArea(), text, static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_SPREAD));
}

UIPopupMini::UIPopupMini(RVXObj* parent, int x, int y, const char* text, const char* icon, unsigned autoCloseMs)
    : UISplash(parent, RVXRect(x, y, GetThemeSize("PopupMiniWidth"), GetThemeSize("PopupMiniHeight")), text,
          autoCloseMs)
{
    SetName("PopupMini");
    if (int size = GetThemeSize("PopupMiniFontSize"))
        SetFontSize(size);
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/popup_s_icon.bmp");
    if (icon)
        m_icon = RVXApp::LoadImage(icon, 0);
}

UIPopupMini::~UIPopupMini()
{
    if (m_icon != 0xFFFF && m_icon != 0)
        RVXApp::FreeImage(m_icon);
}

void UIPopupMini::OnDraw()
{
    UISplash::OnDraw();
    // Without an icon the text is centred in the whole popup. With one, it fills the area below
    // the icon, from 87 = 18 + 69 down.
    RVXRect area(0, 0, width, height);
    if (m_icon != 0xFFFF && m_icon != 0) {
        DrawImage(114, 18, 79, 69, m_icon);
        area = RVXRect(0, 87, width, height - 87);
    }
    const char* text = GetText();
    if (text && *text)
        DrawTextAlign(area, text, static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
}

UIPopupReport::UIPopupReport(RVXObj* parent, int x, int y, time_t parkStart, int eventCount, int motionCount,
    time_t parkEnd, int style, unsigned autoCloseMs)
    : UIPopup(parent, x, y, nullptr, nullptr, style, autoCloseMs)
{
    SetName("PopupReport");
    SetFontSize(20);
    LoadImage("/usr/res/images/popup_enm_2.bmp");
    struct tm local {};
    localtime_r(&parkStart, &local);
    // "%m/%d %H:%M:%S" gives 14 characters, which fits the 20 of each value.
    std::strftime(m_values[0], sizeof m_values[0], "%m/%d %H:%M:%S", &local);
    std::snprintf(m_values[1], sizeof m_values[1], "%d", eventCount);
    std::snprintf(m_values[2], sizeof m_values[2], "%d", motionCount);
    localtime_r(&parkEnd, &local);
    std::strftime(m_values[3], sizeof m_values[3], "%m/%d %H:%M:%S", &local);
}

void UIPopupReport::OnDraw()
{
    // Calls RVXThemeObj's drawing directly rather than UIPopup's, so no icon or message text is
    // drawn.
    RVXThemeObj::OnDraw();
    const RVX_ALIGN centred = static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE);
    // The current size is put back at the end, so EnMFontSize applies only to the rows.
    int size = GetFontSize();
    const char* title = GetThemeString("EnmTitle");
    if (title)
        DrawTextAlign(0, 0, width, 42, title, centred);
    if (int labels = GetThemeSize("EnMFontSize"))
        SetFontSize(labels);
    static const char* const kLabels[4] = {"EnmIn", "EnmEvent", "EnmMd", "EnmOut"};
    // Rows are 32 pixels apart. Labels fill a column at 28 and values a column at 133.
    static const int kRows[4] = {42, 74, 106, 138};
    for (int i = 0; i < 4; ++i) {
        const char* label = GetThemeString(kLabels[i]);
        if (label)
            DrawTextAlign(28, kRows[i], 103, 31, label, centred);
        DrawTextAlign(133, kRows[i], 198, 31, m_values[i], centred);
    }
    SetFontSize(size);
}
