// Parking settings: the parking report, what starts a parking recording,
// and the time without movement before parking mode.
// A screen of the system setup list editing a working copy: the right
// header button saves it, the left one discards it.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;
class UISetup;

class UISetupParking : public UIBase {
public:
    // Minutes offered before parking mode.
    static const int m_times[4];

    UISetupParking();
    ~UISetupParking() override;
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnChangeLanguage() override;
    void OnSdInsert() override;
    void OnPrev(RVXButton* button);
    void OnSave(RVXButton* button);
    void OnReportOn(RVXButton* button);
    void OnReportOff(RVXButton* button);
    void OnMotionAndImpact(RVXButton* button);
    void OnImpactOnly(RVXButton* button);
    void OnTimeDown(RVXButton* button);
    void OnTimeUp(RVXButton* button);

    // The working copy.
    bool GetReport() const { return m_report; }
    bool GetMotion() const { return m_motion; }
    int GetTime() const { return m_times[m_timeIndex]; }

private:
    void Load();
    void AddControls();
    void ShowChoices();

    UIMenu* m_menuObj = nullptr;
    UISetup* m_setupObj = nullptr;
    bool m_report = true;
    bool m_motion = true;
    int m_timeIndex = 0;
    RVXButton* m_toggles[4] = {};
    unsigned m_bar = 0xFFFF;
};
