// Choosing the language of the screens.
// A screen of the system setup list: the arrows choose among Korean,
// English and Russian; saving loads that language's theme for every screen.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;
class UISetup;

class UISetupLanguage : public UIBase {
public:
    UISetupLanguage();
    ~UISetupLanguage() override;
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnChangeLanguage() override;
    void OnSdInsert() override;
    void OnPrev(RVXButton* button);
    void OnSave(RVXButton* button);
    void OnLeft(RVXButton* button);
    void OnRight(RVXButton* button);

    // The working copy: a language code 0..5.
    int GetChoice() const { return m_choice; }

private:
    void Load();
    void AddControls();
    void ShowChoice();

    UIMenu* m_menuObj = nullptr;
    UISetup* m_setupObj = nullptr;
    int m_choice = 0;
    unsigned m_panel = 0xFFFF;
};
