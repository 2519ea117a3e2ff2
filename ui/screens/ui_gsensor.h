// G-sensor settings: impact sensitivity while driving and while parked, and
// the motion-detection sensitivity of the front camera.
//
// The screen edits a working copy; the right header button saves it, the
// left one discards it.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

#include <string>

class RVXButton;
class UIMenu;

class UIGsensor : public UIBase {
public:
    UIGsensor();
    ~UIGsensor() override;
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnChangeLanguage() override;
    void OnSdInsert() override;
    void OnPrev(RVXButton* button);
    void OnSave(RVXButton* button);
    void OnDrivingDown(RVXButton* button);
    void OnDrivingUp(RVXButton* button);
    void OnParkingDown(RVXButton* button);
    void OnParkingUp(RVXButton* button);
    void OnMotionDown(RVXButton* button);
    void OnMotionUp(RVXButton* button);

    // The working copy.
    int GetDriving() const { return m_driving; }
    int GetParking() const { return m_parking; }
    int GetMotion() const { return m_motion; }
    // The value of a row (0 driving, 1 parking, 2 motion) as drawn.
    std::string GetValueText(int row) const;

private:
    void Load();
    void AddControls();
    void RedrawRow(int row);

    UIMenu* m_menuObj = nullptr;
    int m_driving = 1;  // 1..10; another stored value (custom thresholds) until stepped
    int m_parking = 1;  // 1..3, likewise
    int m_motion = 0;   // 0..2, 0 the most sensitive
    unsigned m_bar = 0xFFFF;
};
