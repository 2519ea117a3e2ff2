// Installing a software upgrade from the SD card: a notice and an agree
// button; the newest package of the card is checked and installed under
// the upgrade popup, then the device restarts, or the failure is shown.
//
// Thread contract: the UI's main thread (the installation runs on the
// popup's worker).
#pragma once

#include "ui_setup_notice.h"

class UISetupUpgrade : public UISetupNotice {
public:
    UISetupUpgrade();

    void OnOK(RVXButton* button) override;
};
