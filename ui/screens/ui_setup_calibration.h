// Starting the touch calibration from the setup list: a notice and an
// agree button that runs the full-screen calibration.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_setup_notice.h"

class UICalibration;

class UISetupCalibration : public UISetupNotice {
public:
    UISetupCalibration();
    void SetCalibObj(UICalibration* target) { m_calibObj = target; }

    void OnOK(RVXButton* button) override;

private:
    UICalibration* m_calibObj = nullptr;
};
