/*
 * A setup notice whose agree button runs the calibration screen modally and then shows itself
 * again; if no calibration screen is set, agree does nothing.
 */
#include "ui_setup_calibration.h"

#include "ui_calibration.h"

UISetupCalibration::UISetupCalibration()
    : UISetupNotice("SetupCalibration", "SetupItem6", "CalibrationStartMsg", "setupCalibration", nullptr)
{
}

void UISetupCalibration::OnOK(RVXButton*)
{
    if (!m_calibObj)
        return;
    m_calibObj->Show();
    m_calibObj->RunModal();
    // Drawn again whole after the full-screen calibration.
    Hide();
    Show();
}
