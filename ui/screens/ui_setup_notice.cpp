/*
 * The base for setup screens that show a notice: a title, a back button, an agree button wired to
 * the virtual OnOK, and the theme's notice text drawn centered below them. Subclasses pass the
 * theme keys for the name, title, notice and sizes. The controls are built at every showing and
 * again on a language change. BackToList returns to the setup list, and RunPopup runs a modal
 * popup and returns its result.
 */
#include "ui_setup_notice.h"

#include "ui_popup.h"
#include "ui_screen_parts.h"
#include "ui_setup.h"

#include "rvx_button.h"

UISetupNotice::UISetupNotice(const char* name, const char* titleName, const char* noticeName,
    const char* fontSizeName, const char* agreeSizeName)
    : UIBase(nullptr, UIAreaBelowBar()), m_titleName(titleName), m_noticeName(noticeName),
      m_fontSizeName(fontSizeName), m_agreeSizeName(agreeSizeName)
{
    SetName(name);
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISetupNotice::AddControls()
{
    // The sizes come from the theme of the language shown now.
    if (int size = GetThemeSize(m_fontSizeName))
        SetFontSize(size);
    // The colour is read from the theme at every build, so a language change takes the new theme's
    // colour.
    SetFgColor(GetThemeColor("DefaultTextColor"));
    UIAddTitle(this, "LblTitle1Btn", m_titleName, "/usr/res/images/head_1btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupNotice::OnPrev));
    const char* label = GetThemeString("ButtonAgree");
    RVXButton* agree = new RVXButton(this, RVXRect(185, 202, 107, 49), label ? label : "", "default");
    agree->SetName("ButtonAgree");
    agree->SetBorderSize(0);
    agree->LoadIcon("/usr/res/images/button.bmp", "/usr/res/images/button_p.bmp", nullptr);
    agree->SetTextColor(0xFFFFFFFF);
    // A null key, or a size the theme does not give, falls back to the screen's font size.
    int agreeSize = m_agreeSizeName ? GetThemeSize(m_agreeSizeName) : 0;
    agree->SetFontSize(agreeSize ? agreeSize : GetFontSize());
    // OnOK is virtual, so a touch-up runs the subclass's action.
    agree->RegTouchUpHandler(this, UIHandler(&UISetupNotice::OnOK));
}

void UISetupNotice::OnInit()
{
    AddControls();
    UIBase::OnInit();
}

void UISetupNotice::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

// The area is two and a half font sizes high; for example, a font of 20 gives 50 pixels from y 118
// across the full width.
RVXRect UISetupNotice::GetNoticeArea() const { return RVXRect(0, 118, width, GetFontSize() * 5 / 2); }

void UISetupNotice::OnDraw()
{
    UIBase::OnDraw();
    const char* notice = GetThemeString(m_noticeName);
    // A missing or empty notice draws nothing.
    if (notice && *notice)
        DrawTextAlign(GetNoticeArea(), notice, static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_SPREAD));
}

void UISetupNotice::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupNotice::OnPrev(RVXButton*) { BackToList(); }

void UISetupNotice::BackToList() { UIGoTo(this, m_setupObj); }

int UISetupNotice::RunPopup(const char* textName, int style, unsigned autoCloseMs)
{
    // RunModal returns only when the popup closes, and its result is what callers compare against
    // values such as UIPopup::RESULT_OK.
    UIPopup popup(nullptr, 57, 38, GetThemeString(textName), nullptr, style, autoCloseMs);
    popup.Show();
    return popup.RunModal();
}
