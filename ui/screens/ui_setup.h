// The system setup list: each entry opens one of the setup screens.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;
class UISetupAlarm;
class UISetupCalibration;
class UISetupFormat;
class UISetupInfo;
class UISetupLCD;
class UISetupLanguage;
class UISetupParking;
class UISetupTime;
class UISetupUpgrade;
class UISetupVoltCalib;

class UISetup : public UIBase {
public:
    UISetup();
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupParkingObj(UISetupParking* target) { m_parkingObj = target; }
    void SetSetupLCDObj(UISetupLCD* target) { m_lcdObj = target; }
    void SetSetupAlarmObj(UISetupAlarm* target) { m_alarmObj = target; }
    void SetSetupFormatObj(UISetupFormat* target) { m_formatObj = target; }
    void SetSetupTimeObj(UISetupTime* target) { m_timeObj = target; }
    void SetSetupLanguageObj(UISetupLanguage* target) { m_languageObj = target; }
    void SetSetupVoltCalibObj(UISetupVoltCalib* target) { m_voltCalibObj = target; }
    void SetSetupCalibObj(UISetupCalibration* target) { m_calibObj = target; }
    void SetSetupUpgradeObj(UISetupUpgrade* target) { m_upgradeObj = target; }
    void SetSetupInfoObj(UISetupInfo* target) { m_infoObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);

private:
    void AddControls();

    UIMenu* m_menuObj = nullptr;
    UISetupParking* m_parkingObj = nullptr;
    UISetupLCD* m_lcdObj = nullptr;
    UISetupAlarm* m_alarmObj = nullptr;
    UISetupFormat* m_formatObj = nullptr;
    UISetupTime* m_timeObj = nullptr;
    UISetupLanguage* m_languageObj = nullptr;
    UISetupVoltCalib* m_voltCalibObj = nullptr;
    UISetupCalibration* m_calibObj = nullptr;
    UISetupUpgrade* m_upgradeObj = nullptr;
    UISetupInfo* m_infoObj = nullptr;
};
