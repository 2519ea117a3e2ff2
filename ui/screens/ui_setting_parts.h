// Pieces the settings screens share: value tables, the arrow pairs that
// step a value, the on/off pairs, and the rows of a label, a bar and a value.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

#include "rvx_button.h"

// The index of the first entry of `table` not below `value`; the last entry
// for larger values, so a stored value between the steps shows as the next
// step up and one beyond the table as its end.
int UITableIndex(const int* table, int count, int value);

// The pictures of an arrow: normal and pressed look.
struct UIArrowLook {
    const char* up;
    const char* down;
};
extern const UIArrowLook kUIArrowLeft;   // "/usr/res/images/button_left.bmp" and its "_p"
extern const UIArrowLook kUIArrowRight;  // "/usr/res/images/button_right.bmp" and its "_p"

// A 49 x 49 arrow at (x, y) of the screen.
RVXButton* UIAddArrow(RVXObj* screen, int x, int y, const UIArrowLook& look, RVXObj* target,
    RVXButton::TouchHandler handler);
// Enabled: both pictures and the handler. Disabled: only the pressed look
// and no handler, so the value cannot be changed.
void UIEnableArrow(RVXButton* arrow, const UIArrowLook& look, bool enabled, RVXObj* target,
    RVXButton::TouchHandler handler);

// A 107 x 49 toggle button labelled with the theme string `textName`
// ("/usr/res/images/button.bmp", pressed "button_p.bmp", white text).
RVXButton* UIAddToggle(RVXObj* screen, int x, int y, const char* textName, int fontSize, RVXObj* target,
    RVXButton::TouchHandler handler);
// A theme button used as a toggle (the safeguard and audio on/off pairs).
RVXButton* UIAddThemeToggle(RVXObj* screen, const char* themeName, const char* textName, int fontSize,
    RVXObj* target, RVXButton::TouchHandler handler);
// Shows which of a pair is chosen: `first` pressed and `second` not, or the
// other way round.
void UIShowChoice(RVXButton* first, RVXButton* second, bool firstChosen);

// A row label centred at (0, y, 204, 49), in "DefaultTextColor".
void UIDrawRowLabel(RVXObj* screen, int y, const char* textName);
// A value bar picture with the text centred in it, in `colour`.
void UIDrawBarValue(RVXObj* screen, const RVXRect& rect, unsigned barImage, const char* text, unsigned colour);
