// The touch calibration: three crosses to tap, then a question whether to
// keep the result. Runs at start when no calibration is stored.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class UICalibration : public UIBase {
public:
    UICalibration();
    // Loads the stored calibration for this screen's targets: 1 when one
    // was loaded.
    int Init();

    void OnDraw() override;
    void OnChangeLanguage() override { Redraw(false); }
};
