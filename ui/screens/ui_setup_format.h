// Formatting the SD card: a notice and an agree button; after the
// question the card is formatted under the format popup, the result is
// shown and the device restarts (the recorder and the screens start again
// on the fresh card).
//
// Thread contract: the UI's main thread (the format itself runs on the
// popup's worker).
#pragma once

#include "ui_setup_notice.h"

class UISetupFormat : public UISetupNotice {
public:
    UISetupFormat();

    void OnOK(RVXButton* button) override;
    // The card pulled while shown: back to the list.
    void OnSdRemove() override;
};
