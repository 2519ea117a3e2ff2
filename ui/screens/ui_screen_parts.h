// Pieces the screens share: the areas of the screen table, the title label
// and the header buttons of the screen pattern, and moving between screens.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

#include "rvx_button.h"
#include "rvx_label.h"

// Below the 26-pixel status bar, and the whole screen.
RVXRect UIAreaBelowBar();
RVXRect UIAreaWhole();

// The title label of a screen: at the theme rectangle `rectName`, the theme
// string `textName`, the picture of the theme path `imageName` (or the file
// `imageFile` when no path item is named), font size "TitleFontSize",
// centred in 294 x 55.
RVXLabel* UIAddTitle(RVXObj* screen, const char* rectName, const char* textName, const char* imageName,
    const char* labelTheme = "default");
// A header or other button placed and painted by a theme button item.
RVXButton* UIAddThemeButton(RVXObj* screen, const char* themeName, const char* textName, RVXObj* target,
    RVXButton::TouchHandler handler);
// A button with up and down pictures at a fixed place.
RVXButton* UIAddIconButton(RVXObj* screen, const RVXRect& rect, const char* up, const char* down, RVXObj* target,
    RVXButton::TouchHandler handler);
// Shows `target` (when set) and hides `from`.
void UIGoTo(RVXObj* from, RVXObj* target);

template <class T>
RVXButton::TouchHandler UIHandler(void (T::*handler)(RVXButton*))
{
    return static_cast<RVXButton::TouchHandler>(handler);
}
