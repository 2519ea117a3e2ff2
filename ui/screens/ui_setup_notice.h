// The pattern of three setup screens (card format, touch calibration,
// upgrade): a title under the header with the way back to the setup list,
// a notice of up to two lines, and an agree button that starts the work.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;
class UISetup;

class UISetupNotice : public UIBase {
public:
    // The screen's object name, its title and notice texts, the theme size
    // of its font, and the theme size of the agree button's font (null:
    // the screen's).
    UISetupNotice(const char* name, const char* titleName, const char* noticeName, const char* fontSizeName,
        const char* agreeSizeName);
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);
    virtual void OnOK(RVXButton* button) = 0;

    // Where the notice is drawn, relative to the screen.
    RVXRect GetNoticeArea() const;

protected:
    // Shows the theme text `textName` in a popup at the popups' place and
    // waits for it: its modal result.
    static int RunPopup(const char* textName, int style, unsigned autoCloseMs);
    // Back to the setup list.
    void BackToList();

    UIMenu* m_menuObj = nullptr;
    UISetup* m_setupObj = nullptr;

private:
    void AddControls();

    const char* m_titleName;
    const char* m_noticeName;
    const char* m_fontSizeName;
    const char* m_agreeSizeName;
};
