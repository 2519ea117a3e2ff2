/*
 * Offers three buttons that each open the recording list on one card folder, in the matching mode.
 * The controls are built on init, and rebuilt after a language change while visible. They are
 * removed on hide, so each showing builds them anew. Back and card removal return to the menu
 * screen.
 */
#include "ui_playmode.h"

#include "ui_filelist.h"
#include "ui_menu.h"
#include "ui_popup.h"
#include "ui_screen_parts.h"

#include "board.h"

#include <sys/stat.h>

#include <string>

UIPlayMode::UIPlayMode() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Playmode");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

void UIPlayMode::AddControls()
{
    UIAddTitle(this, "LblTitle1Btn", "PlayModeTitle", "ReplayTitle");
    UIAddThemeButton(this, "HeadLeftPlayMode", nullptr, this, UIHandler(&UIPlayMode::OnPrev));
    // Each name serves as both the theme string and the button item.
    struct Choice {
        const char* name;  // string and button item
        void (UIPlayMode::*handler)(RVXButton*);
    };
    static const Choice kChoices[3] = {
        {"PlayModeNormal", &UIPlayMode::OnSelectInf},
        {"PlayModeParking", &UIPlayMode::OnSelectPrk},
        {"PlayModeEvent", &UIPlayMode::OnSelectEvt},
    };
    // A size of 0 leaves the theme's font as it is.
    int fontSize = GetThemeSize("PlayModeFontSize");
    for (const Choice& choice : kChoices) {
        RVXButton* button = UIAddThemeButton(this, choice.name, choice.name, this, UIHandler(choice.handler));
        if (fontSize)
            button->SetFontSize(fontSize);
    }
}

// The folder sits under the card's mount point, so EVENT gives /mnt/mmc/EVENT. A path that is
// missing or is not a directory shows a modal OK popup, and the screen stays where it is.
void UIPlayMode::Select(const char* folder, int mode)
{
    const std::string path = std::string("/mnt/mmc/") + folder;
    struct stat info {};
    if (board_stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        const char* text = GetThemeString("PlayModeNotDir");
        UIPopup popup(nullptr, 57, 38, text ? text : "", nullptr, UIPopup::STYLE_OK, 0);
        popup.Show();
        popup.RunModal();
        return;
    }
    if (m_fileListObj) {
        m_fileListObj->SetMode(static_cast<UIFileList::MODE>(mode));
        m_fileListObj->SetPath(path.c_str());
    }
    UIGoTo(this, m_fileListObj);
}

void UIPlayMode::OnSelectInf(RVXButton*) { Select("NORMAL", UIFileList::MODE_NORMAL); }
void UIPlayMode::OnSelectEvt(RVXButton*) { Select("EVENT", UIFileList::MODE_EVENT); }
void UIPlayMode::OnSelectPrk(RVXButton*) { Select("PARK", UIFileList::MODE_PARKING); }

void UIPlayMode::OnInit()
{
    AddControls();
    UIBase::OnInit();
}

void UIPlayMode::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UIPlayMode::OnSdRemove()
{
    UIBase::OnSdRemove();
    UIGoTo(this, m_menuObj);
}

void UIPlayMode::OnChangeLanguage()
{
    // A hidden screen has no children, because OnHide removed them. Its next init adds them in the
    // new language.
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UIPlayMode::OnPrev(RVXButton*) { UIGoTo(this, m_menuObj); }
