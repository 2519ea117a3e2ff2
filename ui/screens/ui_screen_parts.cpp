/*
 * Shared builders for screen controls, and the move from one screen to another. Each builder
 * creates its control with new, passes the screen as its parent, looks up texts, sizes and
 * pictures in the theme through UIBase, and returns the raw pointer. A missing theme string
 * becomes an empty text. A null handler leaves the control without a touch handler.
 */
#include "ui_screen_parts.h"

#include "rvx_app.h"

#include <string>

// The 26-pixel status bar at the top is left out.
RVXRect UIAreaBelowBar() { return RVXRect(0, 26, RVXApp::GetScreenWidth(), RVXApp::GetScreenHeight() - 26); }

RVXRect UIAreaWhole() { return RVXRect(0, 0, RVXApp::GetScreenWidth(), RVXApp::GetScreenHeight()); }

RVXLabel* UIAddTitle(RVXObj* screen, const char* rectName, const char* textName, const char* imageName,
    const char* labelTheme)
{
    RVXRect rect = UIBase::GetThemeRect(rectName);
    const char* text = UIBase::GetThemeString(textName);
    // A theme path item, or a file of its own when the name is a path.
    const char* image = !imageName ? nullptr : imageName[0] == '/' ? imageName : UIBase::GetThemePath(imageName);
    RVXLabel* title = new RVXLabel(screen, rect, text ? text : "", image, labelTheme);
    title->SetName("Title");
    if (int size = UIBase::GetThemeSize("TitleFontSize"))
        title->SetFontSize(size);
    title->SetTextColor(UIBase::GetThemeColor("TitleTextColor"));
    // The text rectangle is a fixed 294 x 55, whatever size the theme rectangle has.
    title->SetTextRect(0, 0, 294, 55);
    title->SetTextAlign(static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
    return title;
}

RVXButton* UIAddThemeButton(RVXObj* screen, const char* themeName, const char* textName, RVXObj* target,
    RVXButton::TouchHandler handler)
{
    const char* text = textName ? UIBase::GetThemeString(textName) : nullptr;
    // The button gets no rectangle of its own. The theme item `themeName` places and paints it.
    RVXButton* button = new RVXButton(screen, RVXRect::invisible, text ? text : "", themeName);
    button->SetName(themeName);
    button->SetBorderSize(0);
    if (handler)
        button->RegTouchUpHandler(target, handler);
    return button;
}

RVXButton* UIAddIconButton(RVXObj* screen, const RVXRect& rect, const char* up, const char* down, RVXObj* target,
    RVXButton::TouchHandler handler)
{
    RVXButton* button = new RVXButton(screen, rect, "", "default");
    // Named after its picture: "/usr/res/images/head_l_back.bmp" -> "head_l_back".
    if (up) {
        std::string name = up;
        // When there is no '/', rfind returns npos and npos + 1 wraps to 0, so the whole string is
        // kept. A name with no '.' is likewise kept whole.
        name = name.substr(name.rfind('/') + 1);
        button->SetName(name.substr(0, name.rfind('.')).c_str());
    }
    button->SetBorderSize(0);
    button->LoadIcon(up, down, nullptr);
    if (handler)
        button->RegTouchUpHandler(target, handler);
    return button;
}

void UIGoTo(RVXObj* from, RVXObj* target)
{
    // The target is shown before `from` is hidden. When the two are the same, it is only shown.
    if (target)
        target->Show();
    if (from && from != target)
        from->Hide();
}
