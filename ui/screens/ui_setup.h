// The system setup list: each entry opens one of the setup screens. The
// list remembers its page when an entry is chosen and shows it again at the
// next showing; the back button returns to the first page.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class RVXListBox;
class RVXListBoxItem;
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

    // The label of entry `index` (0..9), or null when the theme lacks it.
    static const char* GetItemName(int index);

    void OnInit() override;
    void OnHide() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);
    void OnItem(RVXListBoxItem* item);

    RVXListBox* GetList() const { return m_list; }
    unsigned GetPage() const { return m_page; }

private:
    void AddControls();
    RVXObj* Target(unsigned index) const;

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
    RVXListBox* m_list = nullptr;
    unsigned m_page = 0;
};
