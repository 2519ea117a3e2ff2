// Product, software and hardware versions; a tap sequence opens the service screen.
// A screen of the system setup list: its title under the header and the
// way back to the list.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIAdmin;
class UIMenu;
class UISetup;

class UISetupInfo : public UIBase {
public:
    UISetupInfo();
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }
    void SetAdminObj(UIAdmin* target) { m_adminObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);

private:
    UIMenu* m_menuObj = nullptr;
    UISetup* m_setupObj = nullptr;
    UIAdmin* m_adminObj = nullptr;
};
