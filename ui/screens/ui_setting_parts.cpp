/*
 * Shared pieces of the settings screens. There are the fallback arrow pictures, table lookup,
 * arrow buttons built through UIAddIconButton, toggles given one look by DressToggle, the
 * chosen-pair display, and drawing a row label or a value bar. Arrows and toggles return the raw
 * button pointer created through UIAddIconButton or UIAddThemeButton.
 */
#include "ui_setting_parts.h"

#include "ui_screen_parts.h"

const UIArrowLook kUIArrowLeft = {"/usr/res/images/button_left.bmp", "/usr/res/images/button_left_p.bmp"};
const UIArrowLook kUIArrowRight = {"/usr/res/images/button_right.bmp", "/usr/res/images/button_right_p.bmp"};

// The table must be in rising order, and count must be at least 1, or the result is -1. In a table
// of 70 to 100, a value of 82 gives index 3 (85), and 120 gives index 6.
int UITableIndex(const int* table, int count, int value)
{
    for (int i = 0; i < count; ++i)
        if (table[i] >= value)
            return i;
    return count - 1;
}

RVXButton* UIAddArrow(RVXObj* screen, int x, int y, const UIArrowLook& look, RVXObj* target,
    RVXButton::TouchHandler handler)
{
    return UIAddIconButton(screen, RVXRect(x, y, 49, 49), look.up, look.down, target, handler);
}

void UIEnableArrow(RVXButton* arrow, const UIArrowLook& look, bool enabled, RVXObj* target,
    RVXButton::TouchHandler handler)
{
    if (!arrow)
        return;
    // While disabled, both states show the pressed picture, so the arrow looks inactive.
    arrow->LoadIcon(enabled ? look.up : look.down, look.down, nullptr);
    if (enabled)
        arrow->RegTouchUpHandler(target, handler);
    else
        arrow->RegTouchUpHandler(nullptr, nullptr);
}

namespace {

void DressToggle(RVXButton* button, const char* textName, int fontSize)
{
    const char* text = UIBase::GetThemeString(textName);
    button->SetText(text ? text : "");
    if (fontSize > 0)
        button->SetFontSize(fontSize);
    button->SetTextColor(0xFFFFFFFF);
    // The text fills the whole button.
    button->SetTextRect(0, 0, button->width, button->height);
    button->SetTextAlign(static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
    // The pressed look stays until the other button of the pair is chosen.
    button->SetToggle(true);
}

}  // namespace

RVXButton* UIAddToggle(RVXObj* screen, int x, int y, const char* textName, int fontSize, RVXObj* target,
    RVXButton::TouchHandler handler)
{
    // The button is named after textName, which replaces the picture-based name UIAddIconButton
    // gave it.
    RVXButton* button = UIAddIconButton(screen, RVXRect(x, y, 107, 49), "/usr/res/images/button.bmp",
        "/usr/res/images/button_p.bmp", target, handler);
    button->SetName(textName);
    DressToggle(button, textName, fontSize);
    return button;
}

RVXButton* UIAddThemeToggle(RVXObj* screen, const char* themeName, const char* textName, int fontSize,
    RVXObj* target, RVXButton::TouchHandler handler)
{
    RVXButton* button = UIAddThemeButton(screen, themeName, textName, target, handler);
    DressToggle(button, textName, fontSize);
    return button;
}

void UIShowChoice(RVXButton* first, RVXButton* second, bool firstChosen)
{
    // Either button may be null, for example after OnHide cleared it.
    if (first)
        first->SetPressed(firstChosen);
    if (second)
        second->SetPressed(!firstChosen);
}

void UIDrawRowLabel(RVXObj* screen, int y, const char* textName)
{
    const char* text = UIBase::GetThemeString(textName);
    if (!text)
        return;
    screen->SetFgColor(UIBase::GetThemeColor("DefaultTextColor"));
    // The row label is 204 wide, so it ends where the left arrow at x 204 begins.
    screen->DrawTextAlign(0, y, 204, 49, text, static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
}

void UIDrawBarValue(RVXObj* screen, const RVXRect& rect, unsigned barImage, const char* text, unsigned colour)
{
    // Without a picture (0 or 0xFFFF), the text is still drawn.
    if (barImage != 0 && barImage != 0xFFFF)
        screen->DrawImage(rect.x, rect.y, rect.width, rect.height, barImage);
    if (!text)
        return;
    screen->SetFgColor(colour);
    screen->DrawTextAlign(rect.x, rect.y, rect.width, rect.height, text,
        static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
}
