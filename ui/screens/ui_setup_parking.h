// Parking settings: the parking report, what starts a parking recording, and the time without movement before parking mode.
// A screen of the system setup list: its title under the header and the
// way back to the list.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;
class UISetup;

class UISetupParking : public UIBase {
public:
    UISetupParking();
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);

private:
    UIMenu* m_menuObj = nullptr;
    UISetup* m_setupObj = nullptr;
};
