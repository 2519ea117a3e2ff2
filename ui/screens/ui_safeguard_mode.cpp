/*
 * Builds the safeguard chooser below the status bar: a title, a back header button, and two large
 * picture buttons that lead to the temperature screen and the battery-voltage screen. Controls are
 * created in OnInit and removed in OnHide, so each showing builds them again from the current
 * theme. A language change while the screen is visible builds them again at once. The three
 * targets come from the setters, and each handler passes one of them to UIGoTo.
 */
#include "ui_safeguard_mode.h"

#include "ui_menu.h"
#include "ui_safeguard_temp.h"
#include "ui_safeguard_volt.h"
#include "ui_screen_parts.h"

UISafeGuardMode::UISafeGuardMode() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SafeGuardMode");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UISafeGuardMode::AddControls()
{
    RVXLabel* title = UIAddTitle(this, "LblTitle1Btn", "SafeTitle", "SafeModeTitle");
    title->SetTextRect(0, 0, 294, 55);
    UIAddThemeButton(this, "HeadLeftSafeMode", nullptr, this, UIHandler(&UISafeGuardMode::OnPrev));
    // One row per choice, so that both buttons are built by the same loop.
    struct Choice {
        RVXRect rect;
        const char* label;
        const char* up;
        const char* down;
        void (UISafeGuardMode::*handler)(RVXButton*);
    };
    // Two 240 x 240 squares side by side, from x 0 to 480, starting at y 54.
    const Choice choices[2] = {
        {RVXRect(0, 54, 240, 240), "SafeTemp", "/usr/res/images/button_t.bmp", "/usr/res/images/button_t_p.bmp",
            &UISafeGuardMode::OnTemp},
        {RVXRect(240, 54, 240, 240), "SafeVolt", "/usr/res/images/button_v.bmp", "/usr/res/images/button_v_p.bmp",
            &UISafeGuardMode::OnVolt},
    };
    for (const Choice& choice : choices) {
        RVXButton* button = UIAddIconButton(this, choice.rect, choice.up, choice.down, this, UIHandler(choice.handler));
        const char* label = GetThemeString(choice.label);
        // A theme with no such string gets an empty label rather than a null text.
        button->SetText(label ? label : "");
        // A theme size of 0 keeps the button's default font size.
        if (int size = GetThemeSize("SafeModeFontSize"))
            button->SetFontSize(size);
        button->SetTextColor(GetThemeColor("DefaultTextColor"));
        button->SetTextRect(GetThemeRect("SafeModeLabel"));
    }
}

void UISafeGuardMode::OnInit()
{
    AddControls();
    UIBase::OnInit();
}

void UISafeGuardMode::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISafeGuardMode::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

// UIGoTo shows the target before hiding this screen. A null target only hides this screen.
void UISafeGuardMode::OnPrev(RVXButton*) { UIGoTo(this, m_menuObj); }
void UISafeGuardMode::OnTemp(RVXButton*) { UIGoTo(this, m_tempObj); }
void UISafeGuardMode::OnVolt(RVXButton*) { UIGoTo(this, m_voltObj); }
