// The card format popup: "FormatProcess" with the loading animation while
// its worker formats the card (MaintFormatCard). Modal status 1 formatted,
// 2 failed.
//
// Thread contract: see UIPopupWorker.
#pragma once

#include "ui_popup_worker.h"

class UIPopupFormat : public UIPopupWorker {
public:
    UIPopupFormat(RVXObj* parent, int x, int y);

protected:
    int Work() override;
};
