// Starting the touch calibration.
// A screen of the system setup list: its title under the header and the
// way back to the list.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UICalibration;
class UIMenu;
class UISetup;

class UISetupCalibration : public UIBase {
public:
    UISetupCalibration();
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }
    void SetCalibObj(UICalibration* target) { m_calibObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);

private:
    UIMenu* m_menuObj = nullptr;
    UISetup* m_setupObj = nullptr;
    UICalibration* m_calibObj = nullptr;
};
